// The vector paths of the Philox refill, each in a file built for its
// instruction set. They may run only where PhiloxPathIsAvailable says so.
#pragma once

#include <cstdint>

namespace quorlen {

#if defined(__x86_64__)
void FillPhiloxAvx2(uint32_t key0, uint32_t key1, uint64_t first_block, uint32_t* words);
void FillPhiloxAvx512Vl(uint32_t key0, uint32_t key1, uint64_t first_block, uint32_t* words);
#endif

}  // namespace quorlen
