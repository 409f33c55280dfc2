/*
 * Turns the result of one simulated point into a text file and back. FormatPointFile writes a
 * version line, the settings, the result and, last, a CRC over all of that. ParsePointFile goes
 * the other way: it verifies the CRC, then the version, and only then lets a Reader take the lines
 * in the order they were written. There is no lookup by name, so each Format function and its
 * Parse counterpart must change together, along with POINT_FILE_VERSION. Errors collect in the
 * Reader, which keeps the first.
 */
#include "output/point_file.h"

#include <zlib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "output/text_block.h"

namespace quorlen {

namespace {

constexpr const char* kMagic = "quorlen point file";
// RESULT is stored as a plain run of doubles, and the assertion refuses a size that leaves a
// remainder. Values go by position alone, so reordering the members changes what existing files
// mean without changing this count; raise POINT_FILE_VERSION then.
constexpr size_t kValueCount = sizeof(RESULT) / sizeof(double);
static_assert(sizeof(RESULT) == kValueCount * sizeof(double));

// Calls f on every field of a node's counters, in file order.
template <class Counters, class F>
void VisitCounters(Counters& c, F&& f) {
  // Shared by writing, counting and parsing, so the order of the calls is the file format.
  // Counters may be const for output or mutable for input. A counter that is not listed here is
  // neither saved nor restored.
  f(c.gene_count);
  f(c.tx_count);
  for (auto& v : c.tx_count_to) f(v);
  f(c.retx_count);
  for (auto& v : c.retx_count_to) f(v);
  f(c.drop_count);
  for (auto& v : c.drop_count_to) f(v);
  f(c.over_count);
  f(c.rxsu_count);
  f(c.rx_count);
  for (auto& v : c.rx_count_from) f(v);
  f(c.dis_count);
  f(c.ave_buffer);
  f(c.backoff_sum);
  f(c.backoff_count);
  f(c.x_time);
  f(c.y_time);
  f(c.z_time);
  f(c.qy_time);
  f(c.qz_time);
  f(c.q_time);
}

// %a writes the binary value in hexadecimal, so nothing is lost to decimal rounding: 0.5 becomes
// 0x1p-1 and reads back as exactly 0.5.
void AppendDouble(std::string* out, double v) { Print(out, " %a", v); }

// The overloads are chosen by the type of each counter, and the ParseField overloads mirror them.
// A counter of a new type needs one of each.
void AppendField(std::string* out, uint64_t v) { Print(out, " %" PRIu64, v); }
void AppendField(std::string* out, int32_t v) { Print(out, " %" PRId32, v); }
void AppendField(std::string* out, double v) { AppendDouble(out, v); }

std::string JoinPayloads(const std::vector<int32_t>& payloads) {
  std::string text;
  for (size_t k = 0; k < payloads.size(); ++k) {
    if (k > 0) text += ',';
    text += std::to_string(payloads[k]);
  }
  return text;
}

std::string FormatSettings(const PointFileSettings& s) {
  std::string out;
  Print(&out, "program %s\n", s.program.c_str());
  Print(&out, "seed %" PRId64 "\n", s.seed);
  Print(&out, "rng %s\n", s.rng.c_str());
  Print(&out, "ticks %" PRIu64 "\n", s.sweep.ticks);
  Print(&out, "warmup %" PRIu64 "\n", s.sweep.warmup);
  Print(&out, "trials %" PRId32 "\n", s.sweep.trials);
  Print(&out, "max_load %" PRId32 "\n", s.sweep.max_load);
  Print(&out, "payloads %s\n", JoinPayloads(s.sweep.payloads).c_str());
  Print(&out, "rts_threshold %" PRId32 "\n", s.sweep.rts_threshold);
  return out;
}

std::string FormatResult(const PointResult& p) {
  std::string out;
  Print(&out, "point %" PRId32 " %" PRId32 " %" PRId32 "\n", p.key.payload, p.key.trial,
        p.key.load_kbps);
  Print(&out, "window_ticks %" PRIu64 "\n", p.window_ticks);
  Print(&out, "wall_seconds %a\n", p.wall_seconds);
  double values[kValueCount];
  std::memcpy(values, &p.values, sizeof values);
  // The count goes in front of the values, so that a reader built with another size of RESULT can
  // tell.
  Print(&out, "values %zu", kValueCount);
  for (double v : values) AppendDouble(&out, v);
  out += '\n';
  for (int32_t i = 0; i < static_cast<int32_t>(p.nodes.size()); ++i) {
    Print(&out, "node %" PRId32, i);
    VisitCounters(p.nodes[i], [&](const auto& v) { AppendField(&out, v); });
    out += '\n';
  }
  const std::pair<const char*, const std::string*> blocks[] = {
      {"trans_con", &p.trans_con_block},
      {"node_stat", &p.node_stat_block},
      {"collision", &p.collision_block},
  };
  for (const auto& [name, text] : blocks) {
    Print(&out, "block %s %zu\n", name, text->size());
    // Appended as raw bytes, not through a %s format, so that the number of bytes always equals
    // the size just written. The newline after it is not part of that size.
    out += *text;
    out += '\n';
  }
  return out;
}

uint32_t Checksum(const char* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    // zlib takes the length as a uInt, which may be narrower than size_t, so large data is fed in
    // pieces of 1 GiB. The running crc makes the result the same as for a single call.
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

// Reads a point file front to back; every read names what it expected.
class Reader {
 public:
  // Keeps a reference to the text, which must outlive the Reader. `end` is where the checksum line
  // starts, so that line is never read as content.
  Reader(const std::string& text, size_t end) : text_(text), end_(end) {}

  bool Fail(const std::string& what) {
    // The first message wins, because it names the actual cause; callers further up may add a
    // vaguer one. Returning false lets a caller write `return Fail(...)`.
    if (error_.empty()) error_ = what;
    return false;
  }
  const std::string& error() const { return error_; }
  size_t position() const { return pos_; }

  // The next line without its newline.
  bool Line(std::string* line) {
    const size_t nl = text_.find('\n', pos_);
    // A newline at or after end_ belongs to the checksum line, so the content counts as used up
    // even though the text goes on.
    if (nl == std::string::npos || nl >= end_) return Fail("the file ends early");
    line->assign(text_, pos_, nl - pos_);
    pos_ = nl + 1;
    return true;
  }
  // A line "KEY VALUE"; returns the value.
  bool Field(const char* key, std::string* value) {
    std::string line;
    if (!Line(&line)) return false;
    const size_t k = std::strlen(key);
    // The space right after the key is checked as well, so "seeds 5" does not pass for the key
    // "seed". The value is the whole rest of the line and may contain spaces or be empty.
    if (line.compare(0, k, key) != 0 || line.size() <= k || line[k] != ' ') {
      return Fail(std::string("expected the line '") + key + "'");
    }
    value->assign(line, k + 1, std::string::npos);
    return true;
  }
  // Blocks are read by length and not by line, because their text holds newlines of its own. The
  // newline that FormatResult adds after a block is required and skipped, but not returned.
  bool Bytes(size_t n, std::string* out) {
    if (end_ - pos_ < n + 1 || text_[pos_ + n] != '\n') return Fail("a block is cut short");
    out->assign(text_, pos_, n);
    pos_ += n + 1;
    return true;
  }

 private:
  const std::string& text_;
  size_t end_;
  size_t pos_ = 0;
  std::string error_;
};

// Whole-token number parsing; the tokens come from split lines.
bool ParseUnsigned(const std::string& t, uint64_t* v) {
  // strtoull would accept "-1" and wrap it round to 18446744073709551615, so signs are refused
  // first. An empty token must be refused too: nothing would be consumed, and the end test would
  // pass with the value 0.
  if (t.empty() || t[0] == '-' || t[0] == '+') return false;
  // Overflow shows only in errno, which a successful call does not reset, so an older error has to
  // be cleared first.
  errno = 0;
  char* end = nullptr;
  *v = std::strtoull(t.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}
bool ParseSigned(const std::string& t, int64_t* v) {
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *v = std::strtoll(t.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}
bool ParseField(const std::string& t, uint64_t* v) { return ParseUnsigned(t, v); }
bool ParseField(const std::string& t, int32_t* v) {
  int64_t w = 0;
  // Parsed in 64 bits and then range-checked: 2147483648 is a valid int64_t but is refused here,
  // where a bare cast would change its value.
  if (!ParseSigned(t, &w) || w < INT32_MIN || w > INT32_MAX) return false;
  *v = static_cast<int32_t>(w);
  return true;
}
bool ParseField(const std::string& t, double* v) {
  if (t.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(t.c_str(), &end);  // reads hex floats, nan and inf exactly
  return *end == '\0';
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> tokens;
  size_t start = 0;
  // With <=, a trailing space still yields a last, empty token. Two spaces in a row yield an empty
  // token between them, so a stray space alters the token count and TokensOf rejects the line.
  while (start <= line.size()) {
    const size_t space = line.find(' ', start);
    const size_t stop = space == std::string::npos ? line.size() : space;
    tokens.push_back(line.substr(start, stop - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return tokens;
}

bool ParseInt32(Reader& r, const char* key, int32_t* v) {
  std::string t;
  if (!r.Field(key, &t)) return false;
  // Fail is called only when the line was found but its value is bad; for a missing line, Field
  // has already set the message.
  if (!ParseField(t, v)) return r.Fail(std::string("'") + key + "' is not a number");
  return true;
}
bool ParseUint64(Reader& r, const char* key, uint64_t* v) {
  std::string t;
  if (!r.Field(key, &t)) return false;
  if (!ParseField(t, v)) return r.Fail(std::string("'") + key + "' is not a number");
  return true;
}

bool ParsePayloads(Reader& r, std::vector<int32_t>* payloads) {
  std::string t;
  if (!r.Field("payloads", &t)) return false;
  payloads->clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = t.find(',', start);
    int32_t v = 0;
    // Without a further comma the length is npos, which takes the rest of the text. "1472,500"
    // gives 1472 and then 500. An empty piece, as after a trailing comma, is not a number and
    // fails the whole list.
    if (!ParseField(t.substr(start, comma == std::string::npos ? comma : comma - start), &v)) {
      return r.Fail("'payloads' is not a list of numbers");
    }
    payloads->push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool ParseSettings(Reader& r, PointFileSettings* s) {
  int64_t seed = 0;
  std::string t;
  if (!r.Field("program", &s->program)) return false;
  if (!r.Field("seed", &t)) return false;
  if (!ParseSigned(t, &seed)) return r.Fail("'seed' is not a number");
  s->seed = seed;
  if (!r.Field("rng", &s->rng)) return false;
  // && runs from left to right and stops at the first failure, so the calls consume the lines in
  // exactly the order FormatSettings writes them.
  return ParseUint64(r, "ticks", &s->sweep.ticks) && ParseUint64(r, "warmup", &s->sweep.warmup) &&
         ParseInt32(r, "trials", &s->sweep.trials) &&
         ParseInt32(r, "max_load", &s->sweep.max_load) && ParsePayloads(r, &s->sweep.payloads) &&
         ParseInt32(r, "rts_threshold", &s->sweep.rts_threshold);
}

// A line "NAME TOKEN TOKEN ..." with exactly `count` tokens after the name.
bool TokensOf(Reader& r, const char* name, size_t count, std::vector<std::string>* tokens) {
  std::string line;
  if (!r.Line(&line)) return false;
  *tokens = Split(line);
  if (tokens->empty() || (*tokens)[0] != name || tokens->size() != count + 1) {
    return r.Fail(std::string("expected the line '") + name + "' with " + std::to_string(count) +
                  " values");
  }
  return true;
}

bool ParseResult(Reader& r, PointResult* p) {
  std::vector<std::string> tokens;
  if (!TokensOf(r, "point", 3, &tokens)) return false;
  if (!ParseField(tokens[1], &p->key.payload) || !ParseField(tokens[2], &p->key.trial) ||
      !ParseField(tokens[3], &p->key.load_kbps)) {
    return r.Fail("'point' is not three numbers");
  }
  if (!ParseUint64(r, "window_ticks", &p->window_ticks)) return false;
  std::string wall;
  if (!r.Field("wall_seconds", &wall)) return false;
  if (!ParseField(wall, &p->wall_seconds)) return r.Fail("'wall_seconds' is not a number");

  // One token more than the values themselves, for the count that stands in front of them; the
  // values therefore start at tokens[2].
  if (!TokensOf(r, "values", kValueCount + 1, &tokens)) return false;
  if (tokens[1] != std::to_string(kValueCount)) return r.Fail("the record has another size");
  double values[kValueCount];
  for (size_t k = 0; k < kValueCount; ++k) {
    if (!ParseField(tokens[k + 2], &values[k])) return r.Fail("a record value is not a number");
  }
  std::memcpy(&p->values, values, sizeof values);

  size_t fields = 0;
  // Counts the fields by visiting a node with a function that ignores its argument, so the
  // expected number of tokens follows VisitCounters without a constant to maintain.
  VisitCounters(p->nodes[0], [&](auto&) { ++fields; });
  for (int32_t i = 0; i < static_cast<int32_t>(p->nodes.size()); ++i) {
    if (!TokensOf(r, "node", fields + 1, &tokens)) return false;
    // The index must equal the position, so a missing, repeated or swapped node line is an error
    // and never fills the wrong node.
    if (tokens[1] != std::to_string(i)) return r.Fail("the node lines are out of order");
    size_t k = 2;
    bool ok = true;
    // The parse stands before `&& ok`, so it runs for each field and k stays in step with the
    // tokens, while a single failure keeps ok false to the end. TokensOf has already made sure
    // that there is a token for every field.
    VisitCounters(p->nodes[i], [&](auto& v) { ok = ParseField(tokens[k++], &v) && ok; });
    if (!ok) return r.Fail("a node counter is not a number");
  }
  const std::pair<const char*, std::string*> blocks[] = {
      {"trans_con", &p->trans_con_block},
      {"node_stat", &p->node_stat_block},
      {"collision", &p->collision_block},
  };
  // All three blocks must be present and in this order, even when empty: an empty one is written
  // with size 0 and followed by its newline.
  for (const auto& [name, text] : blocks) {
    if (!TokensOf(r, "block", 2, &tokens)) return false;
    uint64_t size = 0;
    if (tokens[1] != name || !ParseUnsigned(tokens[2], &size)) {
      return r.Fail(std::string("expected the block '") + name + "'");
    }
    if (!r.Bytes(static_cast<size_t>(size), text)) return false;
  }
  return true;
}

}  // namespace

std::string FormatPointFile(const PointFileSettings& settings, const PointResult& point) {
  std::string out;
  Print(&out, "%s %d\n", kMagic, POINT_FILE_VERSION);
  out += FormatSettings(settings);
  out += FormatResult(point);
  // The checksum is computed while the arguments are evaluated, before Print appends anything, so
  // it covers everything up to this line but not the line itself.
  Print(&out, "crc32 %08" PRIx32 "\n", Checksum(out.data(), out.size()));
  return out;
}

bool ParsePointFile(const std::string& bytes, ParsedPointFile* parsed, std::string* error) {
  // The checksum line closes the file; everything before it is checked first,
  // so a cut or altered file is refused before any of it is believed.
  const size_t last = bytes.rfind("crc32 ");
  // The last "crc32 " is the one that counts, since a block may contain the same text. It must
  // also begin a line, and the file must end in a newline.
  if (bytes.empty() || bytes.back() != '\n' || last == std::string::npos ||
      (last > 0 && bytes[last - 1] != '\n')) {
    *error = "damaged point file: no checksum at its end (cut short?)";
    return false;
  }
  // Skips the 6 characters of "crc32 "; the 7 taken off the length are those and the final
  // newline. What remains is compared as text, so it must be eight lowercase hex digits, leading
  // zeros included.
  const std::string stated = bytes.substr(last + 6, bytes.size() - last - 7);
  char computed[9];
  std::snprintf(computed, sizeof computed, "%08" PRIx32, Checksum(bytes.data(), last));
  if (stated != computed) {
    *error = "damaged point file: the checksum does not match its contents";
    return false;
  }
  Reader r(bytes, last);
  std::string magic;
  // rfind with position 0 tests for a prefix only. The version is compared separately below, so
  // that a point file of another version gets a message of its own.
  if (!r.Line(&magic) || magic.rfind(kMagic, 0) != 0) {
    *error = "not a point file";
    return false;
  }
  if (magic != std::string(kMagic) + " " + std::to_string(POINT_FILE_VERSION)) {
    *error = "point file of another format version ('" + magic + "')";
    return false;
  }
  const size_t settings_start = r.position();
  // The parts are stored into `parsed` as they are read, so after a failure it may be partly
  // filled and should not be used.
  if (!ParseSettings(r, &parsed->settings)) {
    *error = "damaged point file: " + r.error();
    return false;
  }
  const size_t result_start = r.position();
  // The settings are kept exactly as they stand in the file, while the result text below is
  // formatted anew from the parsed values.
  parsed->settings_text = bytes.substr(settings_start, result_start - settings_start);
  if (!ParseResult(r, &parsed->point)) {
    *error = "damaged point file: " + r.error();
    return false;
  }
  // The Reader must have stopped exactly where the checksum line starts; otherwise lines follow
  // the last block that nothing has interpreted.
  if (r.position() != last) {
    *error = "damaged point file: unexpected lines before the checksum";
    return false;
  }
  // The wall time is the only line that two runs of one point may differ in.
  parsed->result_text = FormatResult(parsed->point);
  const std::string wall = "wall_seconds ";
  // The leading newline ties the match to the start of a line, and the first match is the real
  // one, as the blocks come later. w is the newline before the line and w_end the one that closes
  // it, so erasing w_end - w characters from w + 1 removes the line together with its own newline.
  const size_t w = parsed->result_text.find("\n" + wall);
  const size_t w_end = parsed->result_text.find('\n', w + 1);
  parsed->result_text.erase(w + 1, w_end - w);
  return true;
}

std::string PointFileName(const PointKey& key) {
  char name[64];
  // Trials count from 0 in the key but from 1 in the name, and the load is cut to whole thousands:
  // payload 1472, trial 0 and load 35000 give "1472/t001_l0035.point". Loads within the same
  // thousand share a name.
  std::snprintf(name, sizeof name, "%d/t%03d_l%04d.point", key.payload, key.trial + 1,
                key.load_kbps / 1000);
  return name;
}

}  // namespace quorlen
