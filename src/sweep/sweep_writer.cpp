/*
 * Keeps at most one payload pass open and sends each point to its result files and to the exports,
 * opening a pass on demand when the payload changes.
 */
#include "sweep/sweep_writer.h"

#include "output/points/point_tables.h"
#include "output/tables/result_files.h"

namespace quorlen {

SweepWriter::SweepWriter(const RunConfig& config, int64_t seed)
    : config_(config), seed_(seed), exports_(config, seed) {}

void SweepWriter::BeginPass(int32_t payload) {
  EndPass();
  out_ = PayloadOutput{};
  clock_ = SweepClock{};
  OpenPayloadPass(config_, config_.out_dir, payload, seed_, out_, clock_);
  exports_.BeginPayload(payload);
  open_ = true;
  trial_ = -1;
}

void SweepWriter::Write(const PointResult& point) {
  if (!open_ || point.key.payload != out_.PACKET_PAYLOAD_LENGTH) BeginPass(point.key.payload);
  if (point.key.trial != trial_) out_.g_counter = 0;  // a new trial
  trial_ = point.key.trial;
  WritePoint(out_, point);
  exports_.AddPoint(point);
  FlushPerLoadFiles(out_);
}

void SweepWriter::EndPass() {
  if (!open_) return;
  // The close stands left of && so that it still runs after an earlier pass has failed; one
  // failure keeps files_ok_ false.
  files_ok_ = ClosePayloadPass(out_, clock_) && files_ok_;
  exports_.EndPayload();
  open_ = false;
}

void SweepWriter::Stop() {
  if (!open_) return;
  fileclose(out_);
  open_ = false;
}

bool SweepWriter::Finish() {
  EndPass();
  // EndRun comes first, so run.json is completed even when a result file failed.
  return exports_.EndRun() && files_ok_;
}

}  // namespace quorlen
