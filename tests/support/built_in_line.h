// The built-in line of five pairs, which most fixtures build.
#pragma once

#include <cstdint>

#include "built_in_line.h"
#include "model/packet.h"

namespace quorlen {

constexpr int32_t kLineNodes = 10;
constexpr int32_t kLineFlows = 5;
constexpr NodeMask kLineMask = AllNodes(kLineNodes);

// Flow k of the built-in line runs from node 2k to node 2k + 1.
constexpr int32_t FlowSource(int32_t k) { return 2 * k; }

}  // namespace quorlen
