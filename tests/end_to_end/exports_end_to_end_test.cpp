// The files a run writes beside the 43 result files, from runs of the real
// binary: summary.csv against throughput.txt and delay.txt, run.json against
// standard output, the figures as gnuplot drew them, report.html as a
// browser renders it, a run without gnuplot and an interrupted run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "csv_test_support.h"
#include "figure_test_support.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::FileExists;
using testing_support::HasText;
using testing_support::KeyEntries;
using testing_support::MakeTempDir;
using testing_support::ParseCsv;
using testing_support::ReadFile;
using testing_support::Select;
using testing_support::SplitFields;
using testing_support::SplitLines;

constexpr int32_t kTrials = 3;
constexpr int32_t kMaxLoad = 12;
constexpr char kPayloadSubdir[] = "/10node_design/1500";

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

struct BinaryRun {
  std::string root;
  std::string dir;  // the payload directory
  int status = -1;
  std::string out;
  std::string err;
};

// `env` holds NAME=value settings for the run, e.g. "PATH=/nonexistent".
BinaryRun RunBinary(const std::string& options, const std::vector<std::string>& env = {}) {
  BinaryRun run;
  run.root = MakeTempDir();
  run.dir = run.root + kPayloadSubdir;
  const testing_support::RunResult result = testing_support::RunQuorlen(
      testing_support::Words(options, {"--out", run.root}), {.env = env});
  run.status = result.status;
  run.out = result.out;
  run.err = result.err;
  return run;
}

std::string Fixed5(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%10.5f", value);
  return text;
}

// Equal to the printed precision; a NaN in the summary is a nan there.
void ExpectSamePrinted(const std::string& summary_cell, const std::string& file_cell) {
  const double value = std::stod(summary_cell);
  if (std::isnan(value)) {
    EXPECT_NE(file_cell.find("nan"), std::string::npos) << file_cell;
  } else {
    EXPECT_EQ(Fixed5(value), file_cell) << summary_cell;
  }
}

// One short sweep with three trials, shared by the tests of its files.
class ExportsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // In the C locale gnuplot warns about its degree sign unless it is
    // given a UTF-8 one.
    run_ = new BinaryRun(RunBinary("--seed 11 --ticks 100000 --warmup 20000 --trials " +
                                       std::to_string(kTrials) + " --max-load " +
                                       std::to_string(kMaxLoad),
                                   {"LC_ALL=C"}));
  }
  static void TearDownTestSuite() { delete run_; }

  static std::vector<CsvRow> Summary() { return ParseCsv(ReadFile(run_->dir + "/summary.csv")); }

  static CsvRow FlowRow(const std::vector<CsvRow>& rows, int32_t flow, int32_t load) {
    const std::vector<CsvRow> found = Select(
        rows,
        {{"kind", "flow"}, {"flow", std::to_string(flow)}, {"load_mbps", std::to_string(load)}});
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? CsvRow{} : found[0];
  }

  static BinaryRun* run_;
};

BinaryRun* ExportsTest::run_ = nullptr;

TEST_F(ExportsTest, SummaryMeansAreThoseOfThroughputAndDelayFiles) {
  ASSERT_EQ(run_->status, 0) << run_->err;
  const std::vector<CsvRow> rows = Summary();
  const std::vector<std::string> thr = SplitLines(ReadFile(run_->dir + "/throughput.txt"));
  const std::vector<std::string> delay = SplitLines(ReadFile(run_->dir + "/delay.txt"));
  ASSERT_EQ(thr.size(), 1u + kMaxLoad + 1);
  ASSERT_EQ(delay.size(), 1u + 2 * (kMaxLoad + 1));
  for (int32_t load = 0; load <= kMaxLoad; ++load) {
    SCOPED_TRACE(testing::Message() << "load " << load);
    const std::vector<std::string> thr_cells = SplitFields(thr[1 + load]);
    const std::vector<std::string> delay_cells = SplitFields(delay[1 + 2 * load]);
    ExpectSamePrinted(FlowRow(rows, 0, load)["offered_mbps_mean"], thr_cells[0]);
    for (int32_t k = 0; k < 5; ++k) {
      CsvRow flow = FlowRow(rows, k, load);
      EXPECT_EQ(flow["trials"], std::to_string(kTrials));
      ExpectSamePrinted(flow["throughput_mbps_mean"], thr_cells[1 + k]);
      if (k < 4) ExpectSamePrinted(flow["delay_us_mean"], delay_cells[1 + k]);
    }
  }
  // The trials differ, so a loaded point has a spread.
  EXPECT_NE(FlowRow(rows, 0, kMaxLoad)["throughput_mbps_ci95_halfwidth"], "0");
}

TEST_F(ExportsTest, RunJsonHoldsThePrintedSeedAndEveryPoint) {
  ASSERT_EQ(run_->status, 0) << run_->err;
  const nlohmann::json doc = nlohmann::json::parse(ReadFile(run_->dir + "/run.json"));
  const std::string::size_type at = run_->out.find("\nseed = ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(doc["seed"], std::stoll(run_->out.substr(at + 8)));
  EXPECT_EQ(doc["options"]["seed"], 11);
  EXPECT_EQ(doc["options"]["warmup"], 20000);
  EXPECT_EQ(doc["options"]["out"], run_->root);
  EXPECT_EQ(doc["complete"], true);
  EXPECT_FALSE(doc["end_utc"].is_null());
  ASSERT_EQ(doc["payload_dirs"].size(), 1u);
  EXPECT_EQ(doc["payload_dirs"][0], run_->dir);
  ASSERT_EQ(doc["points"].size(), static_cast<size_t>(kTrials * (kMaxLoad + 1)));
  EXPECT_EQ(doc["points"].back()["trial"], kTrials);
  EXPECT_EQ(doc["points"].back()["load_mbps"], kMaxLoad);
}

// The settings columns of summary.csv say what run.json says of the run.
TEST_F(ExportsTest, SummarySettingsAreThoseOfRunJson) {
  ASSERT_EQ(run_->status, 0) << run_->err;
  const nlohmann::json doc = nlohmann::json::parse(ReadFile(run_->dir + "/run.json"));
  const nlohmann::json& options = doc["options"];
  const CsvRow expected = {
      {"pairs", options["pairs"].dump()},
      {"pair_distance_m", options["pair-distance"].dump()},
      {"partner_distance_m", options["partner-distance"].dump()},
      {"range_m", options["range"].dump()},
      {"interference_range_m", options["interference-range"].dump()},
      {"flows", options["flows"].get<std::string>()},
      {"cw_min", options["cw-min"].dump()},
      {"cw_max", options["cw-max"].dump()},
      {"retry_limit", options["retry-limit"].dump()},
      {"data_rate_mbps", options["data-rate"].dump()},
      {"rts_threshold", options["rts-threshold"].dump()},
      {"rng", options["rng"].get<std::string>()},
      {"seed", doc["seed"].dump()},
  };
  EXPECT_EQ(expected.at("seed"), "11");
  EXPECT_EQ(expected.at("interference_range_m"), "40");
  const std::vector<CsvRow> rows = Summary();
  ASSERT_EQ(rows.size(), static_cast<size_t>((5 + 1 + 18 + 10) * (kMaxLoad + 1)));
  EXPECT_EQ(Select(rows, expected).size(), rows.size());
}

// Width and height from the IHDR chunk that follows the PNG signature.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(png[at + k]);
    return v;
  };
  return {be32(16), be32(20)};
}

using Entries = std::vector<std::string>;
const Entries kFlows = {"0 → 1 (1 hop)", "2 → 3 (1 hop)", "4 → 5 (1 hop)", "6 → 7 (1 hop)",
                        "8 → 9 (1 hop)"};
Entries Join(Entries a, const Entries& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every series has its key entry (and only the titled ones: the confidence
// bars of each series are drawn without one), and every title names the
// trials.
TEST_F(ExportsTest, GnuplotDrawsEveryFigureWithoutAWarning) {
  if (!HaveTool("gnuplot") || !HaveTool("xmllint")) GTEST_SKIP() << "needs gnuplot and xmllint";
  ASSERT_EQ(run_->status, 0);
  EXPECT_EQ(run_->err, "");  // gnuplot's warnings would be here
  const struct {
    const char* stem;
    Entries key;
  } figures[] = {
      {"throughput", Join(kFlows, {"all flows"})},
      {"collision", kFlows},
      // No RTS/CTS: the shares add up to 1 and there is no other part.
      {"time_shares_max_load",
       {"Z idle or counting down", "Y busy or serving another", "X own DATA exchange",
        "95 % confidence"}},
      {"time_shares_vs_load",
       {"X, node 0", "Y, node 0", "Z, node 0", "X, node 4", "Y, node 4", "Z, node 4"}},
      {"delay", kFlows},
      {"drop", Join(kFlows, {"node 0", "node 2", "node 4", "node 6", "node 8"})},
  };
  for (const auto& f : figures) {
    SCOPED_TRACE(f.stem);
    const std::string svg = run_->dir + "/fig/" + f.stem + ".svg";
    EXPECT_EQ(std::system(("xmllint --noout '" + svg + "'").c_str()), 0);
    const std::string text = ReadFile(svg);
    EXPECT_EQ(KeyEntries(text), f.key);
    EXPECT_TRUE(HasText(text, "3 trials, window 0.08 s, payload 1500 B, seed 11"));
    const std::string png = ReadFile(run_->dir + "/fig/" + f.stem + ".png");
    EXPECT_GT(png.size(), 1000u);
    EXPECT_EQ(PngSize(png), std::make_pair(860u, 600u));
  }
  // The network: its links and every flow by number, its height that of the
  // line of pairs (a strip) with room for the key.
  const std::string network = ReadFile(run_->dir + "/fig/network.svg");
  EXPECT_EQ(std::system(("xmllint --noout '" + run_->dir + "/fig/network.svg'").c_str()), 0);
  Entries network_key = {"within range (40 m)"};
  for (size_t k = 0; k < kFlows.size(); ++k) {
    network_key.push_back("flow " + std::to_string(k) + ": " + kFlows[k]);
  }
  Entries drawn = KeyEntries(network);
  // Then the texts of the flow numbers and of the node ids.
  ASSERT_EQ(drawn.size(), network_key.size() + kFlows.size() + 1);
  drawn.resize(network_key.size());
  EXPECT_EQ(drawn, network_key);
  EXPECT_TRUE(HasText(network, "3 trials, window 0.08 s, payload 1500 B, seed 11"));
  const std::pair<unsigned, unsigned> network_size =
      PngSize(ReadFile(run_->dir + "/fig/network.png"));
  EXPECT_EQ(network_size.first, 860u);
  EXPECT_LT(network_size.second, 600u);
  // Delays in milliseconds, with plain numbers on the logarithmic axis.
  const std::string delay = ReadFile(run_->dir + "/fig/delay.svg");
  EXPECT_TRUE(HasText(delay, "mean delay (ms)"));
  EXPECT_EQ(delay.find("e+0"), std::string::npos);
}

// With RTS/CTS the nodes spend time in states of none of X, Y and Z: the
// time shares show it as its own part.
TEST(ExportsWithRtsCts, TimeSharesShowTheOtherPart) {
  if (!HaveTool("gnuplot")) GTEST_SKIP() << "needs gnuplot";
  const BinaryRun run =
      RunBinary("--seed 3 --ticks 100000 --warmup 20000 --trials 1 --max-load 3 --rts-threshold 0");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(KeyEntries(ReadFile(run.dir + "/fig/time_shares_max_load.svg")),
            (Entries{"other: RTS/CTS states", "Z idle or counting down",
                     "Y busy or serving another", "X own DATA exchange"}));
  EXPECT_EQ(KeyEntries(ReadFile(run.dir + "/fig/time_shares_vs_load.svg")),
            (Entries{"X, node 0", "Y, node 0", "Z, node 0", "X, node 4", "Y, node 4", "Z, node 4",
                     "other, node 0", "other, node 4"}));
  const std::string collision = ReadFile(run.dir + "/fig/collision.svg");
  EXPECT_TRUE(HasText(collision, "collision probability per frame sent (DATA, RTS)"));
  // The setting that differs from its default is named.
  EXPECT_TRUE(
      HasText(collision, "1 trial, window 0.08 s, payload 1500 B, RTS/CTS on, seed 3"));
}

// Loaded into the browser before the page: records every element whose
// resource failed and counts the figures that drew something, then writes
// both into the page for --dump-dom.
constexpr char kProbe[] = R"(<script>
var failed = [];
window.addEventListener("error", function (e) {
  if (e.target && e.target !== window) failed.push(e.target.src || e.target.href || e.target.tagName);
}, true);
window.addEventListener("load", function () {
  var drawn = 0;
  document.querySelectorAll("figure svg").forEach(function (s) {
    var box = s.getBBox();
    if (box.width > 0 && box.height > 0) drawn++;
  });
  document.querySelectorAll("img").forEach(function (i) {
    if (!(i.complete && i.naturalWidth > 0) && failed.indexOf(i.src) < 0) failed.push(i.src);
  });
  var out = document.createElement("pre");
  out.id = "probe";
  out.textContent = "failed=" + failed.length + " drawn=" + drawn + ";";
  document.body.appendChild(out);
});
</script>)";

// The probe's line for a copy of `page` with the probe in its head.
std::string RenderWithProbe(const std::string& page, const std::string& dir) {
  std::string probed = page;
  const std::string::size_type head = probed.find("<head>");
  probed.insert(head == std::string::npos ? 0 : head + 6, kProbe);
  const std::string path = dir + "/probed.html";
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return "";
  std::fputs(probed.c_str(), f);
  std::fclose(f);
  const std::string command =
      "timeout 120 chromium --headless --disable-gpu --no-sandbox --user-data-dir='" + dir +
      "/profile' --virtual-time-budget=10000 --dump-dom 'file://" + path + "' > '" + dir +
      "/dom.html' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "";
  const std::string dom = ReadFile(dir + "/dom.html");
  const std::string marker = "<pre id=\"probe\">";
  std::string::size_type at = dom.find(marker + "failed=");
  if (at == std::string::npos) return "";
  at += marker.size();
  return dom.substr(at, dom.find(';', at) - at);
}

TEST_F(ExportsTest, ReportLoadsInABrowserWithEveryFigureAndNoFailedResource) {
  if (!HaveTool("chromium") || !HaveTool("gnuplot")) GTEST_SKIP() << "needs chromium and gnuplot";
  ASSERT_EQ(run_->status, 0);
  const std::string scratch = MakeTempDir();
  // The probe must see a missing resource, or its silence proves nothing.
  EXPECT_EQ(
      RenderWithProbe("<html><head></head><body><img src=\"missing.png\"></body></html>", scratch),
      "failed=1 drawn=0");
  // The copy sits in another directory: a file the page needed beside it
  // would fail to load.
  EXPECT_EQ(RenderWithProbe(ReadFile(run_->dir + "/report.html"), scratch), "failed=0 drawn=7");
}

TEST(ExportsWithoutGnuplot, RunSucceedsWritesTheRestAndSaysHowToGetFigures) {
  const std::string options = "--seed 5 --ticks 100000 --warmup 20000 --trials 1 --max-load 2";
  const BinaryRun run = RunBinary(options, {"PATH=/nonexistent"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> err = SplitLines(run.err);
  ASSERT_EQ(err.size(), 1u) << run.err;
  EXPECT_NE(err[0].find("gnuplot"), std::string::npos);
  EXPECT_NE(err[0].find("plot/draw_figures.sh"), std::string::npos);
  for (const char* name : {"summary.csv", "points.csv", "run.json", "report.html"}) {
    EXPECT_TRUE(FileExists(run.dir + "/" + name)) << name;
  }
  EXPECT_FALSE(FileExists(run.dir + "/fig/throughput.svg"));
  const std::string report = ReadFile(run.dir + "/report.html");
  EXPECT_EQ(report.find("<svg"), std::string::npos);
  EXPECT_NE(report.find("gnuplot was not found"), std::string::npos);

  // Drawing the figures leaves standard output as it is.
  if (!HaveTool("gnuplot")) return;
  const BinaryRun with = RunBinary(options);
  const auto without_times = [](const BinaryRun& r) {
    std::string kept;
    for (const std::string& line : SplitLines(r.out)) {
      if (line.find("time : ") == std::string::npos && line.find(r.root) == std::string::npos) {
        kept += line + "\n";
      }
    }
    return kept;
  };
  EXPECT_EQ(without_times(with), without_times(run));
}

// A gnuplot that draws nothing and writes its image to standard output, as
// gnuplot does when it cannot open the figure file: the image goes nowhere,
// every figure is named once, the data files are whole and the status says
// the run did not do all it should.
TEST(ExportsWithFailingGnuplot, EveryMissingFigureNamedOnceAndStatusOne) {
  const std::string fake = MakeTempDir();
  std::ofstream(fake + "/gnuplot") << "#!/bin/sh\nhead -c 100000 /dev/zero | tr '\\0' 'Z'\n";
  ::chmod((fake + "/gnuplot").c_str(), 0755);
  const BinaryRun run = RunBinary("--seed 5 --ticks 100000 --warmup 20000 --trials 1 --max-load 2",
                                  {"PATH=" + fake + ":" + std::getenv("PATH")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.find("ZZZZ"), std::string::npos);
  const std::vector<std::string> err = SplitLines(run.err);
  ASSERT_EQ(err.size(), 7u) << run.err;
  for (const char* stem : {"network", "throughput", "collision", "time_shares_max_load", "time_shares_vs_load",
                           "delay", "drop"}) {
    const std::string line =
        "quorlen: " + run.dir + "/fig/" + stem + ".svg and .png: figure not drawn: not written";
    EXPECT_EQ(std::count(err.begin(), err.end(), line), 1) << line;
  }
  const std::vector<CsvRow> rows = ParseCsv(ReadFile(run.dir + "/summary.csv"));
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(SplitLines(ReadFile(run.dir + "/throughput.txt")).size(), 4u);
  const std::string report = ReadFile(run.dir + "/report.html");
  EXPECT_EQ(report.find("<svg"), std::string::npos);
  EXPECT_NE(report.find("Some figures could not be drawn"), std::string::npos);
}

// A run killed while it draws takes its gnuplots with it.
TEST(ExportsOfAKilledRun, NoGnuplotOutlivesIt) {
  const std::string fake = MakeTempDir();
  std::ofstream(fake + "/gnuplot")
      << "#!/bin/sh\necho $$ >> '" << fake << "/drawing'\nexec sleep 30\n";
  ::chmod((fake + "/gnuplot").c_str(), 0755);
  const std::string root = MakeTempDir();
  const int null_fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null_fd, 0);
  const std::string path = fake + ":" + std::getenv("PATH");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(null_fd, STDOUT_FILENO);
    ::setenv("PATH", path.c_str(), 1);
    ::execl(QUORLEN_BINARY, QUORLEN_BINARY, "--seed", "9", "--ticks", "100000", "--warmup", "20000",
            "--trials", "1", "--max-load", "1", "--out", root.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(null_fd);
  std::vector<std::string> drawing;
  for (int k = 0; k < 2400 && drawing.size() < 6; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    drawing = SplitLines(ReadFile(fake + "/drawing"));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_EQ(drawing.size(), 6u) << "the run never started its drawings";
  // Bounded: without the tie to the run the sleeps last 30 s.
  const auto gone = [](const std::string& p) {
    const std::string stat = ReadFile("/proc/" + p + "/stat");
    const size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z");
  };
  for (const std::string& p : drawing) {
    bool ended = false;
    for (int k = 0; k < 200 && !ended; ++k) {
      ended = gone(p);
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << "gnuplot " << p << " still runs";
  }
}

TEST(ExportsOfAnInterruptedRun, RunJsonSaysIncompleteWithThePointsDone) {
  const std::string root = MakeTempDir();
  const std::string json = root + std::string(kPayloadSubdir) + "/run.json";
  const int null_fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null_fd, 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(null_fd, STDOUT_FILENO);
    // Full-length points: run.json is rewritten at most every few seconds,
    // so the run must outlast that by far.
    ::execl(QUORLEN_BINARY, QUORLEN_BINARY, "--seed", "9", "--out", root.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Stop it once run.json shows two load points done (bounded wait; a run
  // that ended by itself is not an interrupted one).
  size_t done = 0;
  bool ended = false;
  for (int k = 0; k < 2400 && done < 2 && !ended; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(json), nullptr, false);
    if (!doc.is_discarded()) done = doc["points"].size();
    ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(null_fd);
  ASSERT_FALSE(ended) << "the run ended before it was stopped";
  ASSERT_GE(done, 2u) << "the run never finished two load points";

  const nlohmann::json doc = nlohmann::json::parse(ReadFile(json));
  EXPECT_EQ(doc["complete"], false);
  EXPECT_TRUE(doc["end_utc"].is_null());
  EXPECT_EQ(doc["seed"], 9);
  EXPECT_GE(doc["points"].size(), 2u);
  EXPECT_FALSE(FileExists(root + kPayloadSubdir + "/summary.csv"));
}

}  // namespace
}  // namespace quorlen
