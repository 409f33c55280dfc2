#include "output/tables/result_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/packet_ring.h"
#include "model/topology.h"
#include "output/files/checked_stream.h"
#include "output/files/file_creation.h"
#include "output/files/message_text.h"
#include "output/files/text_block.h"
#include "output/tables/payload_output.h"
#include "timing/frame_timing.h"

namespace quorlen {

namespace {

struct CatalogueEntry {
  const char* name;  // file name below the payload directory
  FILE* ResultFiles::*handle;
};

// The files in the order they are opened; the console shows one failure
// message per entry in this order.
constexpr CatalogueEntry kCatalogue[] = {
    {"result.txt", &ResultFiles::g_fp},
    {"throughput.txt", &ResultFiles::thr},
    {"collision.txt", &ResultFiles::g_fpc},
    {"delay.txt", &ResultFiles::g_fpd},
    {"delay_ack.txt", &ResultFiles::g_fpd_ack},
    {"trans_con.txt", &ResultFiles::g_trans},
    {"check.txt", &ResultFiles::check},
    {"col_node_flow1.txt", &ResultFiles::g_fpcol_flow1},
    {"col_node_flow2.txt", &ResultFiles::g_fpcol_flow2},
    {"col_node_hid.txt", &ResultFiles::g_fpcol_hid},
    {"col_node_con.txt", &ResultFiles::g_fpcol_con},
    {"col_node_pro.txt", &ResultFiles::g_fpcol_pro},
    {"col_node_phy.txt", &ResultFiles::g_fpcol_phy},
    {"col_node_ack.txt", &ResultFiles::g_fpcol_ack},
    {"x_node_flow1.txt", &ResultFiles::g_fpx_flow1},
    {"x_node_flow2.txt", &ResultFiles::g_fpx_flow2},
    {"x_node.txt", &ResultFiles::g_fpx},
    {"y_node.txt", &ResultFiles::g_fpy},
    {"y_detail.txt", &ResultFiles::g_fpy_d},
    {"z_node.txt", &ResultFiles::g_fpz},
    {"q_y_node.txt", &ResultFiles::g_fpqy},
    {"q_z_node.txt", &ResultFiles::g_fpqz},
    {"q_y_flow1.txt", &ResultFiles::g_fpqy_flow1},
    {"q_y_flow2.txt", &ResultFiles::g_fpqy_flow2},
    {"q_z_flow1.txt", &ResultFiles::g_fpqz_flow1},
    {"q_z_flow2.txt", &ResultFiles::g_fpqz_flow2},
    {"q_node.txt", &ResultFiles::g_fpq},
    {"q_node_flow1.txt", &ResultFiles::g_fpq_flow1},
    {"q_node_flow2.txt", &ResultFiles::g_fpq_flow2},
    {"Qnode.txt", &ResultFiles::g_fpQ},
    {"Qnode_flow1.txt", &ResultFiles::g_fpQ_flow1},
    {"Qnode_flow2.txt", &ResultFiles::g_fpQ_flow2},
    {"drop.txt", &ResultFiles::g_fpdrop},
    {"throughput_node.txt", &ResultFiles::g_thrNODE},
    {"dmac_node_node.txt", &ResultFiles::g_dmac_node},
    {"dmac_node_flow1.txt", &ResultFiles::g_dmac_flow1},
    {"dmac_node_flow2.txt", &ResultFiles::g_dmac_flow2},
    {"dque_node_flow1.txt", &ResultFiles::g_que_flow1},
    {"dque_node_flow2.txt", &ResultFiles::g_que_flow2},
    {"block.txt", &ResultFiles::g_fpblock},
    {"delay_node_flow1.txt", &ResultFiles::delaynode_flow1},
    {"delay_node_flow2.txt", &ResultFiles::delaynode_flow2},
    {"node_stat.txt", &ResultFiles::g_fpns},
};
constexpr size_t NUM_RESULT_FILES = sizeof kCatalogue / sizeof kCatalogue[0];
static_assert(NUM_RESULT_FILES == 43);

constexpr const char* kOpenFailed = "ファイルを開けません.\n";

// "//" and 77 hyphens: the first and last line of every run header.
constexpr char kHyphenLine[] =
    "//-----------------------------------------------------------------------------\n";
static_assert(sizeof kHyphenLine == 80 + 1);

constexpr int32_t US_PER_SECOND = 1000000;

// The run quantities the headers print; with the default command line they
// are 2 trials, 40 s per load point and a 30 s window.
struct RunHeaderValues {
  int trials;
  int simulation_seconds;
  int trace_seconds;
};

RunHeaderValues HeaderValues(const PayloadOutput& sim) {
  return RunHeaderValues{sim.config.trials, static_cast<int>(sim.config.ticks / US_PER_SECOND),
                         static_cast<int>(sim.config.WindowLength() / US_PER_SECOND)};
}

// The share of an exchange taken by the DATA frame.
double DataShareOfExchange(const FrameTiming& t) {
  return static_cast<double>(t.DAT) / static_cast<double>(t.Ts);
}

// The frame times that every run header lists.
void WriteFrameTimes(FILE* f, const FrameTiming& t) {
  Print(f, "// MH:%d\n", MH);
  Print(f, "// PAY:%d\n", t.PAY);
  Print(f, "// DAT:%d\n", t.DAT);
  Print(f, "// ACK:%d\n", ACK);
}

// The ratio line and the closing hyphen line of a run header.
void WriteHeaderEnd(FILE* f, const FrameTiming& t) {
  Print(f, "// a = %f\n", DataShareOfExchange(t));
  Print(f, "%s", kHyphenLine);
}

// result.txt up to the frame times; the ratio line follows the console lines.
void WriteResultHeaderTop(const PayloadOutput& sim, const RunHeaderValues& v) {
  FILE* f = sim.files.g_fp;
  const FrameTiming& t = sim.timing;
  Print(f, "%s", kHyphenLine);
  Print(f, "// DESIGN\n");
  Print(f, "// trial = %d\n", v.trials);
  Print(f, "// IEEE 802.11a\n");
  Print(f, "// POISSON\n");
  Print(f, "// RTS threshold = %d\n", sim.config.rts_threshold);
  Print(f, "// Buffer size = %d\n", BUFFER_CAPACITY);
  Print(f, "// Data rate = %d\n", sim.data_rate);
  Print(f, "// Control rate = %d\n", CONTROL_RATE);
  Print(f, "// Transmission renge = %d\n", sim.config.range);
  Print(f, "// Carrier sensing renge = %d\n", sim.config.interference_range);
  Print(f, "// Distance of node = %d\n", sim.config.pair_distance);
  Print(f, "// simulation time = %d\n", v.simulation_seconds);
  Print(f, "// trace time = %d\n", v.trace_seconds);
  Print(f, "// packet_size = %d\n", sim.DATA_LENGTH);
  WriteFrameTimes(f, t);
  Print(f, "// Ts:%d\n", t.Ts);
}

void PrintTimingLines(const FrameTiming& t) {
  std::printf("Ts:%d\n", t.Ts);
  std::printf("Ts/SLOTTIME:%f\n", t.Ts / static_cast<double>(SLOTTIME));
  std::printf("PACKET:%d\n", t.DAT);
  std::printf("DIFS:%d\n", DIFS);
  std::printf("SIFS:%d\n", SIFS);
  std::printf("ACK:%d\n", ACK);
}

void WriteResultHeaderBottom(const PayloadOutput& sim) {
  WriteHeaderEnd(sim.files.g_fp, sim.timing);
}

void WriteNodeStatHeader(const PayloadOutput& sim, const RunHeaderValues& v) {
  FILE* f = sim.files.g_fpns;
  const FrameTiming& t = sim.timing;
  Print(f, "%s", kHyphenLine);
  Print(f, "// DESIGN\n");
  Print(f, "// trial = %d\n", v.trials);
  Print(f, "// IEEE 802.11a  ");  // shares its line with the next one
  Print(f, "// POISSON\n");
  Print(f, "// simulation time = %d\n", v.simulation_seconds);
  Print(f, "// trace time = %d\n", v.trace_seconds);
  Print(f, "// Data rate = %d\n", sim.data_rate);
  Print(f, "// Control rate = %d\n", CONTROL_RATE);
  Print(f, "// packet_size = %d\n", sim.DATA_LENGTH);
  WriteFrameTimes(f, t);
  WriteHeaderEnd(f, t);
}

// Unlike the other two headers, this one gives the packet size with its 28
// header bytes (PACKET_PAYLOAD_LENGTH).
void WriteCollisionHeader(const PayloadOutput& sim, const RunHeaderValues& v) {
  FILE* f = sim.files.g_fpc;
  const FrameTiming& t = sim.timing;
  Print(f, "%s", kHyphenLine);
  Print(f, "// DESIGN\n");
  Print(f, "// trial = %d\n", v.trials);
  Print(f, "// simulation time = %d\n", v.simulation_seconds);
  Print(f, "// trace time = %d\n", v.trace_seconds);
  Print(f, "// packet_size = %d\n", sim.PACKET_PAYLOAD_LENGTH);
  WriteFrameTimes(f, t);
  WriteHeaderEnd(f, t);
}

constexpr size_t CatalogueIndex(FILE* ResultFiles::*handle) {
  for (size_t k = 0; k < NUM_RESULT_FILES; ++k) {
    if (kCatalogue[k].handle == handle) return k;
  }
  return NUM_RESULT_FILES;
}
static_assert(CatalogueIndex(&ResultFiles::g_fpns) == NUM_RESULT_FILES - 1);

// Creates or truncates a file as fopen(path, "w") does, in a stream that keeps
// the reason of its first failed write. Returns null with errno set; a
// symbolic link at the name is not followed.
FILE* CreateResultFile(const std::string& path) {
  const int fd = CreateFileNoFollow(path);
  if (fd < 0) return nullptr;
  FILE* stream = OpenCheckedStream(fd, DescriptorOwnership::CLOSE_WITH_STREAM);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

// Writes a whole block; a failure is kept by the stream and reported when the
// file is closed.
void WriteBlock(ResultFiles& files, size_t index, const std::string& block) {
  FILE* f = files.*kCatalogue[index].handle;
  if (f != nullptr) std::fwrite(block.data(), 1, block.size(), f);
}

// A file whose directory could not be made is not named: the directory was,
// with the reason that every file in it shares.
void ReportFailedOpen(const ResultFiles::FailedOpen& failed) {
  if (!IsDirectory(failed.path.substr(0, failed.path.rfind('/')))) return;
  std::fprintf(stderr, "quorlen: could not create %s: %s\n", EscapeForMessage(failed.path).c_str(),
               FileErrorText(failed.error).c_str());
}

// Closes one stream; returns 0 on success, otherwise the errno of its first
// failed write, or of the close.
int CloseStream(ResultFiles& files, size_t index) {
  FILE*& f = files.*kCatalogue[index].handle;
  errno = 0;
  const bool failed = std::fclose(f) != 0;
  f = nullptr;
  return failed ? errno : 0;
}

}  // namespace

void Print(FILE* stream, const char* format, ...) {
  if (stream == nullptr) return;
  va_list args;
  va_start(args, format);
  // Formatted as a text block is, which is several times cheaper than
  // vfprintf for the rows of numbers these files hold; the same characters.
  std::string text;
  AppendFormatted(&text, format, args);
  va_end(args);
  std::fwrite(text.data(), 1, text.size(), stream);
}

void fileopen(PayloadOutput& sim, const std::string& dir) {
  ResultFiles& files = sim.files;
  files.paths.clear();
  files.failed_opens.clear();
  // Their layout (flows 2k -> 2k + 1, links i -> i + 1, rows by the parity
  // of the node) is that of a line of pairs: a topology run writes none.
  if (sim.config.IsTopology()) return;
  for (const CatalogueEntry& entry : kCatalogue) {
    const std::string path = dir + "/" + entry.name;
    files.paths.push_back(path);
    FILE* stream = CreateResultFile(path);
    files.*entry.handle = stream;
    if (stream == nullptr) {
      files.failed_opens.push_back({path, errno});
      std::printf("%s", kOpenFailed);
      ReportFailedOpen(files.failed_opens.back());
    }
  }
}

void information(PayloadOutput& sim) {
  const RunHeaderValues v = HeaderValues(sim);
  WriteResultHeaderTop(sim, v);
  PrintTimingLines(sim.timing);
  WriteResultHeaderBottom(sim);
  WriteNodeStatHeader(sim, v);
  WriteCollisionHeader(sim, v);
}

void WritePerLoadBlocks(PayloadOutput& out, const std::string& trans_con,
                        const std::string& node_stat, const std::string& collision) {
  WriteBlock(out.files, CatalogueIndex(&ResultFiles::g_trans), trans_con);
  WriteBlock(out.files, CatalogueIndex(&ResultFiles::g_fpns), node_stat);
  WriteBlock(out.files, CatalogueIndex(&ResultFiles::g_fpc), collision);
}

void FlushPerLoadFiles(PayloadOutput& sim) {
  // node_stat.txt, trans_con.txt and collision.txt grow by one block per
  // load point; flushing them keeps a stopped run's finished blocks on disk.
  constexpr size_t kPerLoadFiles[] = {CatalogueIndex(&ResultFiles::g_fpns),
                                      CatalogueIndex(&ResultFiles::g_trans),
                                      CatalogueIndex(&ResultFiles::g_fpc)};
  for (size_t index : kPerLoadFiles) {
    FILE* f = sim.files.*kCatalogue[index].handle;
    if (f != nullptr) std::fflush(f);  // a failure is reported when the file is closed
  }
}

bool fileclose(PayloadOutput& sim) {
  ResultFiles& files = sim.files;
  bool ok = files.failed_opens.empty();
  for (const ResultFiles::FailedOpen& failed : files.failed_opens) ReportFailedOpen(failed);
  for (size_t k = 0; k < NUM_RESULT_FILES; ++k) {
    if (files.*kCatalogue[k].handle == nullptr) continue;
    const int error = CloseStream(files, k);
    if (error == 0) continue;
    const std::string path = k < files.paths.size() ? files.paths[k] : kCatalogue[k].name;
    std::fprintf(stderr, "quorlen: %s: %s\n", EscapeForMessage(path).c_str(), std::strerror(error));
    ok = false;
  }
  files.failed_opens.clear();
  return ok;
}

}  // namespace quorlen
