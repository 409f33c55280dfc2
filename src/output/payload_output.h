// One payload pass of the sweep as the writers see it: its settings and frame
// sizes, its result files, and the result records summed over the trials.
#pragma once

#include <cstdint>
#include <vector>

#include "timing/frame_timing.h"
#include "model/sweep_settings.h"
#include "output/result_files.h"
#include "output/result_record.h"

namespace quorlen {

struct PayloadOutput {
  SweepSettings config;

  int32_t DATA_LENGTH = 1472;
  int32_t PACKET_PAYLOAD_LENGTH = 1500;
  int32_t PACKET_PAYLOAD_LENGTH2 = 0;  // never set; printed as 0
  int32_t DAT_LENGTH = MakeDatLength(1500);
  FrameTiming timing = MakeFrameTiming(1500);

  int32_t load = 35;           // load steps above zero
  std::vector<RESULT> result;  // one record per load step, summed over the trials
  int32_t g_counter = 0;       // records filled in the current trial

  ResultFiles files;

  // Sets the frame-size values for `data_length` bytes of application data.
  void SetPayload(int32_t data_length) {
    DATA_LENGTH = data_length;
    PACKET_PAYLOAD_LENGTH = DATA_LENGTH + PAYLOAD_HEADER_BYTES;
    DAT_LENGTH = MakeDatLength(PACKET_PAYLOAD_LENGTH);
    timing = MakeFrameTiming(PACKET_PAYLOAD_LENGTH);
  }
  double WindowTicks() const { return static_cast<double>(config.WindowLength()); }
};

}  // namespace quorlen
