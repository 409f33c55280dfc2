/*
 * Chooses at run time which code computes a refill: the processor is probed once for a default
 * path, and each batch is then dispatched on the path its caller passes. Off x86-64 only the
 * Random123 loop is compiled.
 */
#include "stream/philox_blocks.h"

#include <Random123/philox.h>

#include <cstdint>
#include <cstring>

#include "stream/philox_kernels.h"

namespace quorlen {

namespace {

void FillPortable(uint32_t key0, uint32_t key1, uint64_t first_block, uint32_t* words) {
  using Generator = r123::Philox4x32;
  const Generator::key_type key = {{key0, key1}};
  for (int b = 0; b < PHILOX_BATCH_BLOCKS; ++b) {
    // Added in 64 bits before the split, so a carry reaches the high word: first_block 0xFFFFFFFF
    // with b = 1 gives counter {0, 1, 0, 0}.
    const uint64_t index = first_block + static_cast<uint64_t>(b);
    const Generator::ctr_type counter = {
        {static_cast<uint32_t>(index), static_cast<uint32_t>(index >> 32), 0, 0}};
    const Generator::ctr_type out = Generator()(counter, key);
    std::memcpy(words + b * PHILOX_WORDS_PER_BLOCK, out.v, sizeof out.v);
  }
}

}  // namespace

bool PhiloxPathIsAvailable(PhiloxPath path) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  switch (path) {
    case PhiloxPath::PORTABLE:
      return true;
    case PhiloxPath::AVX2:
      return __builtin_cpu_supports("avx2");
    case PhiloxPath::AVX512VL:
      // The kernel's 256-bit permute and ternary logic need VL on top of F.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  }
  return false;
#else
  return path == PhiloxPath::PORTABLE;
#endif
}

PhiloxPath FastestPhiloxPath() {
  static const PhiloxPath fastest = [] {
    // Order is preference: with AVX2 first, AVX512VL would never be picked where both run.
    for (const PhiloxPath path : {PhiloxPath::AVX512VL, PhiloxPath::AVX2}) {
      if (PhiloxPathIsAvailable(path)) return path;
    }
    return PhiloxPath::PORTABLE;
  }();
  return fastest;
}

void FillPhiloxBatch(PhiloxPath path, uint32_t key0, uint32_t key1, uint64_t first_block,
                     uint32_t* words) {
  switch (path) {
#if defined(__x86_64__)
    case PhiloxPath::AVX2:
      FillPhiloxAvx2(key0, key1, first_block, words);
      return;
    case PhiloxPath::AVX512VL:
      FillPhiloxAvx512Vl(key0, key1, first_block, words);
      return;
#endif
    // PORTABLE lands here; availability is not checked again.
    default:
      FillPortable(key0, key1, first_block, words);
      return;
  }
}

}  // namespace quorlen
