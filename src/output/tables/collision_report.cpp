/*
 * Formats the collision counters of a line network as one text block per load point.
 * FormatCollision walks the links between neighbours, forward and then backward, first for one
 * summary row each and then again for a detailed table each. For every row a LinkView gathers the
 * link's DATA count and its two counter sets, from which the helpers derive plain counts, counts
 * per collided frame and shares of the frames sent. The detailed tables are driven by arrays of
 * row formats, whose number of values is checked at compile time.
 */
#include "output/tables/collision_report.h"

#include "channel/channel_network.h"
#include "output/files/text_block.h"

namespace quorlen {

namespace {

// The probabilities do not follow the order of the counts: phy stands before pro among the counts,
// but p3 is pro and p4 is phy.
constexpr const char* kSummaryColumns =
    "\t send \t col \t con \t hid \t phy \t pro \t hcon \t dpcon \t dphid \t dpphy \t dppro "
    "\t x \t  p1(total) \t p2(hid) \t p3(pro) \t p4(phy) \t p5(hid_con)\n";

// The counters of one link i -> j and the DATA frames i sent on it.
struct LinkView {
  int32_t i;
  int32_t j;
  uint64_t send;
  // References into the simulation's tables, so a view must not outlive the network it was made
  // from.
  const COLBLOCK& col;
  const COLBLOCK& dp;
};

LinkView ViewLink(const ChannelNetwork& sim, int32_t i, int32_t j) {
  // The sent count is read for either direction, so a backward link is treated by what it actually
  // sent, not by its direction.
  return LinkView{i, j, sim.node_stats[i].tx_count_to[j], sim.col[i][j], sim.dp[i][j]};
}

// The counters are printed as int; a frame that collided k times counts k in
// col and k - 1 in dp, so n - m counts each collided frame once.
int AsInt(uint32_t n) { return static_cast<int>(n); }
// One frame that collided three times adds 3 to n and 2 to m, which leaves 1. The subtraction is
// unsigned and the cast comes after it, so an m above n would show as a negative number.
int32_t OncePerFrame(uint32_t n, uint32_t m) { return static_cast<int32_t>(n - m); }

// Probabilities per DATA frame sent; a link that sent nothing prints 0.0
// rather than dividing by zero.
double PerFrame(const LinkView& link, uint32_t n) {
  if (link.send == 0) return 0.0;
  // With 200 frames sent, 30 collisions give 0.15. Because a frame can collide repeatedly, the
  // result can exceed 1 and is then no true probability.
  return static_cast<double>(n) / static_cast<double>(link.send);
}
// The same share with repeat hits taken away: 30 collisions with 12 repeats over 200 frames give
// 18 / 200 = 0.09.
double OncePerFrameRatio(const LinkView& link, uint32_t n, uint32_t m) {
  if (link.send == 0) return 0.0;
  return static_cast<double>(OncePerFrame(n, m)) / static_cast<double>(link.send);
}

// Share of the window the link's exchanges occupied, each DAT + 78 µs.
double ExchangeShare(const ChannelNetwork& sim, const LinkView& link) {
  if (link.send == 0) return 0.0;
  // Multiplied as 64-bit integers, so that a long window's product does not overflow 32 bits
  // before the division.
  const uint64_t busy = link.send * static_cast<uint64_t>(sim.timing.Ts);
  return static_cast<double>(busy) / sim.WindowTicks();
}

// The direction selects only the format and the matching cast of the sent count; the values and
// their order are the same in both branches.
void WriteSummaryRow(const ChannelNetwork& sim, std::string* out, const LinkView& l, bool forward) {
  std::string* f = out;
  const COLBLOCK& c = l.col;
  const COLBLOCK& d = l.dp;
  Print(f, " %2d -> %2d \t", l.i, l.j);
  const double x = ExchangeShare(sim, l);
  // The total is the one share printed without a once-per-frame figure in brackets.
  const double p1 = PerFrame(l, c.col.total);
  const double p2 = PerFrame(l, c.hid.total);
  const double q2 = OncePerFrameRatio(l, c.hid.total, d.hid.total);
  const double p3 = PerFrame(l, c.pro.total);
  const double q3 = OncePerFrameRatio(l, c.pro.total, d.pro.total);
  const double p4 = PerFrame(l, c.phy.total);
  const double q4 = OncePerFrameRatio(l, c.phy.total, d.phy.total);
  const double p5 = PerFrame(l, c.hcon.total);
  // The repeats of hcon enter only this ratio; the dp columns hold no count for them.
  const double q5 = OncePerFrameRatio(l, c.hcon.total, d.hcon.total);
  if (forward) {
    Print(f,
          "%7ld \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%11.5f\t %11.5f\t "
          "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
          static_cast<long>(l.send), AsInt(c.col.total), AsInt(c.con.total), AsInt(c.hid.total),
          AsInt(c.phy.total), AsInt(c.pro.total), AsInt(c.hcon.total), AsInt(d.con.total),
          AsInt(d.hid.total), AsInt(d.phy.total), AsInt(d.pro.total), x, p1, p2, q2, p3, q3, p4, q4,
          p5, q5);
  } else {
    Print(f,
          "%7lu \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%7d \t%11.5f\t %11.5f\t "
          "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
          static_cast<unsigned long>(l.send), AsInt(c.col.total), AsInt(c.con.total),
          AsInt(c.hid.total), AsInt(c.phy.total), AsInt(c.pro.total), AsInt(c.hcon.total),
          AsInt(d.con.total), AsInt(d.hid.total), AsInt(d.phy.total), AsInt(d.pro.total), x, p1, p2,
          q2, p3, q3, p4, q4, p5, q5);
  }
}

// One row of a link table: the record's label and the rest of the line, whose
// spacing differs by table, by record and by whether the link sent anything.
struct TableRow {
  // A pointer to member, so that one row description selects the same record in both col and dp.
  COLREC COLBLOCK::*record;
  const char* sending_format;
  const char* silent_format;
};

// The uneven tabs and blanks are part of the output, so tidying them changes the file's bytes. The
// array order is the order of the printed rows.
constexpr TableRow kForwardRows[] = {
    {&COLBLOCK::col,
     "col\t %7d(%7d) \t%7d(%7d) \t%7d(%7d) \t%7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
     "col \t%7d(%7d)\t %7d(%7d)\t%7d(%7d)\t %7d(%7d)\t%7d(%7d)\t "
     "%11.5f(%11.5f) \t%11.5f(%11.5f)\t %11.5f(%11.5f) \t%11.5f(%11.5f)\n"},
    {&COLBLOCK::con,
     "con \t%7d(%7d)\t %7d(%7d) \t%7d(%7d) \t%7d(%7d)\t %7d(%7d) \t"
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
     "con\t %7d(%7d)\t %7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
    {&COLBLOCK::hid,
     "hid \t%7d(%7d)\t %7d(%7d) \t%7d(%7d) \t%7d(%7d) \t%7d(%7d)\t "
     "%11.5f(%11.5f) \t%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
     "hid\t %7d(%7d)\t %7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d) \t"
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
    {&COLBLOCK::phy,
     "phy \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
     "phy\t %7d(%7d)\t %7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f) \t%11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
    {&COLBLOCK::pro,
     "pro \t%7d(%7d)\t %7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
     "pro\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
};

// Kept apart from the forward rows because the spacing differs; the records and their order are
// the same.
constexpr TableRow kBackwardRows[] = {
    {&COLBLOCK::col,
     "col\t %7d(%7d) \t %7d(%7d) \t %7d(%7d)\t %7d(%7d) \t%7d(%7d) \t"
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f) \t%11.5f(%11.5f)\n",
     "col\t %7d(%7d)\t %7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
    {&COLBLOCK::con,
     "con \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f) \t%11.5f(%11.5f)\n",
     "con\t %7d(%7d) \t%7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d) \t"
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
    {&COLBLOCK::hid,
     "hid \t%7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
     "hid\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
    {&COLBLOCK::phy,
     "phy \t%7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n",
     "phy\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d) \t%7d(%7d)\t "
     "%11.5f(%11.5f) \t%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
    {&COLBLOCK::pro,
     "pro \t%7d(%7d) \t%7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f) \t%11.5f(%11.5f)\t %11.5f(%11.5f)\n",
     "pro\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t %7d(%7d)\t "
     "%11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\t %11.5f(%11.5f)\n"},
};

// Each row format takes five count pairs and four probability pairs.
constexpr int CountConversions(const char* format) {
  // Counts every percent sign, so an escaped "%%" would count as two and make the check below
  // fail; the row formats must do without it.
  int n = 0;
  for (const char* c = format; *c != '\0'; ++c) n += *c == '%';
  return n;
}
// Taking an array of exactly five rows also fixes the table's length: adding a row stops the build
// until this bound is changed.
constexpr bool EveryRowTakes18Values(const TableRow (&rows)[5]) {
  for (const TableRow& row : rows) {
    // Five count pairs and four probability pairs make 10 + 8 = 18 conversions. Both formats are
    // checked, as either may be chosen at run time.
    if (CountConversions(row.sending_format) != 18 || CountConversions(row.silent_format) != 18) {
      return false;
    }
  }
  return true;
}
// WriteTableRow picks its format at run time, so a wrong number of conversions has to be caught
// here. Only the number is checked: the ten integer conversions must still come before the eight
// floating-point ones.
static_assert(EveryRowTakes18Values(kForwardRows));
static_assert(EveryRowTakes18Values(kBackwardRows));

void WriteTableRow(std::string* out, const LinkView& l, const TableRow& row) {
  // n counts every collision of the record, m only the repeats, and each printed pair is n
  // followed by n - m in brackets.
  const COLREC& n = l.col.*row.record;
  const COLREC& m = l.dp.*row.record;
  // The two formats differ in spacing alone, and a silent link prints its shares as 0.0.
  const char* format = l.send > 0 ? row.sending_format : row.silent_format;
  // The counts run total, dd, da, ad, aa; the shares run dd, da, ad, aa, without one for the
  // total. With 200 frames sent, dd 10 and 4 repeats, the pairs read 10(6) and 0.05000(0.03000).
  Print(out, format, AsInt(n.total), OncePerFrame(n.total, m.total), AsInt(n.dd),
        OncePerFrame(n.dd, m.dd), AsInt(n.da), OncePerFrame(n.da, m.da), AsInt(n.ad),
        OncePerFrame(n.ad, m.ad), AsInt(n.aa), OncePerFrame(n.aa, m.aa), PerFrame(l, n.dd),
        OncePerFrameRatio(l, n.dd, m.dd), PerFrame(l, n.da), OncePerFrameRatio(l, n.da, m.da),
        PerFrame(l, n.ad), OncePerFrameRatio(l, n.ad, m.ad), PerFrame(l, n.aa),
        OncePerFrameRatio(l, n.aa, m.aa));
}

void WriteForwardTable(std::string* out, const LinkView& l) {
  Print(out, "● %2d -> %2d \n\t", l.i, l.j);
  Print(out, " TOTAL\t  DD \t DA \t AD \t AA \t p(DD) \t p(DA) \t p(AD) \t p(AA)\n");
  for (const TableRow& row : kForwardRows) WriteTableRow(out, l, row);
}

// The headings are spaced differently from the forward table's and carry no bullet, so the two
// functions cannot share their text.
void WriteBackwardTable(std::string* out, const LinkView& l) {
  Print(out, "%2d -> %2d\t \n", l.i, l.j);
  Print(out, "TOTAL \t DD \t DA \t AD \t \t AA \t p(DD) \t p(DA) \t p(AD) \t p(AA)\n");
  for (const TableRow& row : kBackwardRows) WriteTableRow(out, l, row);
}

}  // namespace

// Forward links i -> i + 1 carry the DATA of the flows; backward links
// i -> i - 1 show the collisions of their ACKs, with send 0.
std::string FormatCollision(const ChannelNetwork& sim, int32_t trial, int32_t load) {
  std::string block;
  std::string* out = &block;
  std::string* f = out;
  // Trials are counted from 0 inside the program and from 1 in the file.
  Print(f, "trial = \t%d\n", trial + 1);
  // The load arrives in kbit/s and is printed in Mbit/s: 6000 becomes 6.000000. The divisor is a
  // double, so fractions survive.
  Print(f, "num_off = \t%f\n", load / 1000.0);
  Print(f, "%s", kSummaryColumns);
  // Forward links ascend and backward links descend: three nodes give 0 -> 1, 1 -> 2, then 2 -> 1,
  // 1 -> 0. The bounds keep both ends inside the line.
  for (int32_t i = 0; i <= sim.plan.num_node - 2; ++i)
    WriteSummaryRow(sim, out, ViewLink(sim, i, i + 1), true);
  for (int32_t i = sim.plan.num_node - 1; i >= 1; --i)
    WriteSummaryRow(sim, out, ViewLink(sim, i, i - 1), false);
  Print(f, "\n");
  // The detailed tables repeat the link order of the summary rows, so the two parts can be matched
  // by position.
  for (int32_t i = 0; i <= sim.plan.num_node - 2; ++i) WriteForwardTable(out, ViewLink(sim, i, i + 1));
  for (int32_t i = sim.plan.num_node - 1; i >= 1; --i) WriteBackwardTable(out, ViewLink(sim, i, i - 1));
  Print(f, "\n");
  return block;
}

}  // namespace quorlen
