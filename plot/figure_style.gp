# Read before every figure script: how the figures read the table and how
# they look. The table is summary.csv of a payload directory, or the file
# named by data if it is set before (study.csv of a study). Columns are read
# by their header names, so a table with more or fewer columns reads as well.
set datafile separator ","
set datafile columnheaders
set encoding utf8
if (!exists("data")) { data = "summary.csv" }

# The header line, for the tests of which columns the table has.
header = system("head -n 1 " . data)
has(name) = strstrt("," . header . ",", "," . name . ",") > 0
# A value, or 0 where it is NaN, infinite or empty.
finite(v) = (v == v && abs(v) < 1e300) ? v : 0
# A value where it is above zero, else no point (for logarithmic axes).
positive(v) = v > 0 ? v : NaN
max(a, b) = a > b ? a : b
min(a, b) = a < b ? a : b

# Series k (from 1) differs from its neighbours in colour, dash pattern and
# point type, so that curves lying on each other (the flows at the two ends
# of a symmetric line) stay apart in print and for readers who do not see
# the colours. The three cycles have no common divisor.
series_colours = "#1b9e77 #d95f02 #7570b3 #e7298a #66a61e #e6ab02 #a6761d #666666"
array series_points[9] = [4, 6, 8, 10, 12, 14, 1, 2, 3]
do for [k = 1:72] {
  colour = word(series_colours, (k - 1) % 8 + 1)
  dash = (k - 1) % 5 + 1  # "dt (n)" would read as a dash pattern
  set linetype k lc rgb colour dt dash pt series_points[(k - 1) % 9 + 1] ps 1.1 lw 1.5
}
# The total of several series.
set linetype 100 lc rgb "black" dt 1 pt 7 ps 1.0 lw 2.5
# gnuplot leaves a gap of the global point size in an error bar around its
# point; the series set their own point sizes.
set pointsize 0.01
# Bars and confidence bars: solid, thin, no point.
set linetype 101 lc rgb "black" dt 1 pt 7 ps 0 lw 1

# Markers of the series at one load sit side by side around it (at most
# ±0.3 Mbit/s, about 1.5 % of the axis), so that equal values all show; the
# table holds the exact loads.
dodge(k, n) = n > 1 ? min(0.6, 0.03 * max_load) * ((k + 0.5) / n - 0.5) : 0
at_load(k, n) = column("load_mbps") + dodge(k, n)

stats data using "load_mbps" nooutput
max_load = STATS_max
stats data using "trials" nooutput
trials = int(STATS_max)

# The subtitle: the number of trials, the payload and every setting that
# differs from its default (the interference range from the range) and is
# the same in every row. In a study, varying names the settings that make
# the cases; the legend names those.
is_varying(label) = exists("varying") ? strstrt(" " . varying . " ", " " . label . " ") > 0 : 0
# The run gives these lines, made from its table of the scenario's settings;
# they stand here for draw_figures.sh, and a test keeps them the same.
if (!exists("setting_columns")) {
setting_columns = "pairs pair_distance_m partner_distance_m range_m interference_range_m flows cw_min cw_max retry_limit data_rate_mbps rts_threshold rng"
setting_labels = "pairs pair-distance partner-distance range interference-range flows cw-min cw-max retry-limit data-rate rts-threshold rng"
setting_units = "- m m m m - - - - Mbit/s - -"
setting_defaults = "5 30 1 40 40 pairs 15 1023 7 54 100000 ran1"
}
# The RTS threshold says what it does: 0 sends every DATA frame with RTS/CTS.
rts_label(v) = v eq "0" ? "RTS/CTS on" : v eq "100000" ? "RTS/CTS off" : "RTS threshold " . v
read_first = 'stats data every ::0::0 using (first_value = strcol(cell), 0) nooutput; stats data using (strcol(cell) eq first_value ? 0 : 1) nooutput; if (STATS_max > 0) { first_value = "" }'
# Parts go on one line up to about 80 characters, then on the next.
settings_text = sprintf("%d trial%s", trials, trials == 1 ? "" : "s")
line_start = 1
add_setting = 'settings_text = settings_text . (strlen(settings_text) - line_start + strlen(part) > 80 ? (line_start = strlen(settings_text) + 2, ",\n") : ", ") . part'
# The window, from points.csv beside the summary, when it is not the 30 s of
# a default run.
points_file = data[1:strlen(data) - strlen("summary.csv")] . "points.csv"
if (strlen(data) >= 11 && data[strlen(data) - 10:] eq "summary.csv") {
  if (system("test -r '" . points_file . "' && echo yes") eq "yes") {
    stats points_file using "window_ticks" nooutput
    if (STATS_max != 30000000) {
      part = sprintf("window %g s", STATS_max / 1e6)
      eval add_setting
    }
  }
}
if (has("topology") && !is_varying("topology")) {
  cell = "topology"
  eval read_first
  if (first_value ne "") {
    part = "topology " . first_value
    eval add_setting
  }
}
if (has("payload_bytes") && !is_varying("payload")) {
  cell = "payload_bytes"
  eval read_first
  if (first_value ne "") {
    part = "payload " . first_value . " B"
    eval add_setting
  }
}
range_text = "40"
do for [i = 1:words(setting_columns)] {
  cell = word(setting_columns, i)
  if (has(cell) && !is_varying(word(setting_labels, i))) {
    eval read_first
    default = cell eq "interference_range_m" ? range_text : word(setting_defaults, i)
    if (cell eq "range_m") { range_text = first_value }
    if (first_value ne default && first_value ne "") {
      unit = word(setting_units, i)
      part = cell eq "rts_threshold" ? rts_label(first_value) : \
             word(setting_labels, i) . " " . first_value . (unit eq "-" ? "" : " " . unit)
      eval add_setting
    }
  }
}
if (has("seed")) {
  cell = "seed"
  eval read_first
  if (first_value ne "") {
    part = "seed " . first_value
    eval add_setting
  }
}
titled(main) = main . "\n" . settings_text

# The flows: flow k (from 0) runs from fsrc[k + 1] to fdst[k + 1].
stats data using (strcol("kind") eq "flow" ? column("flow") : NaN) nooutput
flows = int(STATS_max) + 1
array fsrc[flows]
array fdst[flows]
stats data using (strcol("kind") eq "flow" ? (fsrc[int(column("flow")) + 1] = int(column("src")), \
                                    fdst[int(column("flow")) + 1] = int(column("dst")), 0) : NaN) nooutput
# Hops of each flow's route, from network.csv beside the summary (0 where
# it is not there, as beside study.csv).
array fhops[flows]
do for [i = 1:flows] { fhops[i] = 0 }
network_file = data[1:strlen(data) - strlen("summary.csv")] . "network.csv"
if (strlen(data) >= 11 && data[strlen(data) - 10:] eq "summary.csv") {
  if (system("test -r '" . network_file . "' && echo yes") eq "yes") {
    stats network_file using (strcol("kind") eq "flow" && column("flow") < flows ? \
                               (fhops[int(column("flow")) + 1] = int(column("hops")), 0) : NaN) nooutput
  }
}
flow_name(k) = fhops[k + 1] > 0 ? sprintf("%d → %d (%d hop%s)", fsrc[k + 1], fdst[k + 1], fhops[k + 1], fhops[k + 1] == 1 ? "" : "s") \
                                : sprintf("%d → %d", fsrc[k + 1], fdst[k + 1])
stats data using (strcol("kind") eq "node" ? column("node") : NaN) nooutput
nodes = int(STATS_max) + 1

# A topology may have up to 64 flows and many more links, more than a key can
# name readably: its figures show the max_series with the highest values of
# the quantity they draw (select_flows with series_column set, before each
# plot) and say so in their titles. A line run shows every flow.
max_series = 12
limit_series = has("topology") && !exists("varying")
array flow_shown[flows]
array flow_top[flows]
do for [i = 1:flows] { flow_shown[i] = 1 }
flows_limited = limit_series && flows > max_series
shown_flows = flows_limited ? max_series : flows
select_flows = 'if (flows_limited) { do for [i = 1:flows] { flow_shown[i] = 0; flow_top[i] = -1e300 }; stats data using (strcol("kind") eq "flow" ? (i = int(column("flow")) + 1, flow_top[i] = max(flow_top[i], finite(column(series_column))), 0) : NaN) nooutput; do for [n = 1:max_series] { best = 0; do for [i = 1:flows] { if (!flow_shown[i] && (best == 0 || flow_top[i] > flow_top[max(best, 1)])) { best = i } }; flow_shown[best] = 1 } }'
shows(k) = flow_shown[k + 1]
series_title(k) = shows(k) ? flow_name(k) : ""
# What the title adds when it shows only some of the flows.
flows_note(what) = flows_limited ? sprintf(" (the %d of %d flows with the highest %s)", max_series, flows, what) : ""

# The rows of each series, first to last: a plot of one series reads only
# those (every ::first::last), so that a figure of 64 flows reads the table
# once per series, not every row of it. The tests of kind and number stay,
# so that rows of a series that are not together still draw right.
array flow_rows_first[flows]
array flow_rows_last[flows]
array link_rows_first[2 * nodes]  # forward link i -> i + 1 at i + 1, reverse i -> i - 1 at nodes + i + 1
array link_rows_last[2 * nodes]
array node_rows_first[nodes]
array node_rows_last[nodes]
do for [i = 1:flows] { flow_rows_first[i] = -1 }
do for [i = 1:2 * nodes] { link_rows_first[i] = -1 }
do for [i = 1:nodes] { node_rows_first[i] = -1 }
link_slot(src, dst) = dst == src + 1 ? src + 1 : nodes + src + 1
stats data using (strcol("kind") eq "flow" ? \
                    (i = int(column("flow")) + 1, flow_rows_first[i] = flow_rows_first[i] < 0 ? $0 : flow_rows_first[i], flow_rows_last[i] = $0, 0) : \
                  strcol("kind") eq "link" ? \
                    (i = link_slot(int(column("src")), int(column("dst"))), link_rows_first[i] = link_rows_first[i] < 0 ? $0 : link_rows_first[i], link_rows_last[i] = $0, 0) : \
                  strcol("kind") eq "node" ? \
                    (i = int(column("node")) + 1, node_rows_first[i] = node_rows_first[i] < 0 ? $0 : node_rows_first[i], node_rows_last[i] = $0, 0) : 0) nooutput
# The rows of flow k, of the link of flow k and of node n: every ::first::last.
flow_first(k) = int(flow_rows_first[k + 1])
flow_last(k) = int(flow_rows_last[k + 1])
flow_link_first(k) = int(link_rows_first[link_slot(fsrc[k + 1], fdst[k + 1])])
flow_link_last(k) = int(link_rows_last[link_slot(fsrc[k + 1], fdst[k + 1])])
node_first(n) = int(node_rows_first[n + 1])
node_last(n) = int(node_rows_last[n + 1])

# Both terminals at one size; the height grows with the entries of the key,
# which stands right of the plot in one column, clear of the data and the
# title.
figure_height(entries) = max(600, 140 + 19 * entries)
figure_width = 860
svg_terminal(stem, height) = sprintf('set terminal svg size %d,%d noenhanced font "Arial,12" background rgb "white"; set output "fig/%s.svg"', figure_width, height, stem)
png_terminal(stem, height) = sprintf('set terminal pngcairo size %d,%d noenhanced font "Arial,11" background rgb "white"; set output "fig/%s.png"', figure_width, height, stem)
to_svg(stem, entries) = svg_terminal(stem, figure_height(entries))
to_png(stem, entries) = png_terminal(stem, figure_height(entries))
set key outside right top vertical Left reverse samplen 3 spacing 1.1
set grid
set xlabel "offered load per flow (Mbit/s)"
# Fixed ranges (the scripts fix the y range too): gnuplot then draws a series
# without points (NaN throughout, as at zero load) silently instead of
# failing on it. The margin holds the markers set aside at the ends.
set xrange [(max_load > 0 ? -0.02 * max_load : -1):(max_load > 0 ? 1.02 * max_load : 1)]
