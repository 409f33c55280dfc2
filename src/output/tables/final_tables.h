// The final tables written after the last trial: the per-node, per-link and
// per-flow files, delay.txt, and the tables of result.txt and throughput.txt.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quorlen {

struct PayloadOutput;

void label_1(FILE* stream, int32_t nodes);
void label_2(FILE* stream, int32_t nodes);
void label_node(FILE* stream, int32_t nodes);

// The six load columns of record r, without a line end.
void WriteOffThr(const PayloadOutput& sim, FILE* stream, int r);

// Header lines and one row per load point in 35 of the files, and delay.txt.
void WriteTotalResult(PayloadOutput& sim);

// The tables of result.txt and throughput.txt that follow WriteTotalResult.
void WriteFinalTables(PayloadOutput& sim);

}  // namespace quorlen
