// The quantities of a run that the command line may change: the sweep's own
// settings, and where and with which seed it runs.
#pragma once

#include <cstdint>
#include <string>

#include "model/sweep_settings.h"

namespace quorlen {

struct RunConfig : SweepSettings {
  bool has_seed = false;
  int64_t seed = 0;
  std::string out_dir = "./result";
};

}  // namespace quorlen
