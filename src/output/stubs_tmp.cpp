// Temporary stand-ins until the writers land.
#include "channel/collision_report.h"
#include "driver/simulation.h"
#include "output/node_stat.h"
#include "output/result_files.h"
#include "output/result_record.h"
#include "output/summary_tables.h"

namespace quorlen {
void Print(FILE*, const char*, ...) {}
void fileopen(Simulation&, const std::string&) {}
void information(Simulation&) {}
void FlushPerLoadFiles(Simulation&) {}
// Reports success with no file behind it, so a caller that tests the result takes its success
// path.
bool fileclose(Simulation&) { return true; }
void WriteNodeStat(Simulation&, int32_t, int32_t) {}
void WriteCollision(Simulation&, int32_t, int32_t) {}
void init_parameter(Simulation&) {}
// Advances the counter once per call although nothing is stored, so code that counts load points
// by it still moves on.
void WriteResult(Simulation& sim) { sim.g_counter += 1; }
void WriteTotalResult(Simulation&) {}
void WriteFinalTables(Simulation&) {}
}  // namespace quorlen
