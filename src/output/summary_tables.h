// The final tables written after the last trial: the per-node, per-link and
// per-flow files, delay.txt, and the tables of result.txt and throughput.txt.
#pragma once

#include <cstdio>

namespace quorlen {

struct PayloadOutput;

void label_1(FILE* stream);
void label_2(FILE* stream);
void label_node(FILE* stream);

// The six load columns of record r, without a line end.
void WriteOffThr(const PayloadOutput& sim, FILE* stream, int r);

// Header lines and one row per load point in 35 of the files, and delay.txt.
void WriteTotalResult(PayloadOutput& sim);

// The tables of result.txt and throughput.txt that follow WriteTotalResult.
void WriteFinalTables(PayloadOutput& sim);

}  // namespace quorlen
