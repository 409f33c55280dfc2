# Drop ratio (packets discarded at the retry limit) and buffer-overflow ratio
# of each flow source against the offered load per flow.
# Reads summary.csv in the current directory and writes fig/drop.svg and
# fig/drop.png.
set datafile separator ","
set encoding utf8
stats "summary.csv" using "load_mbps" nooutput
max_load = STATS_max
# Fixed ranges: gnuplot then draws a series without points (a quantity that is
# NaN throughout, as at zero load) silently instead of failing on it.
set xrange [0:(max_load > 0 ? max_load : 1)]
# A value, or 0 where it is NaN, infinite or empty.
finite(v) = (v == v && abs(v) < 1e300) ? v : 0

is_link(src) = strcol("kind") eq "link" && column("src") == src && column("dst") == src + 1
is_node(n) = strcol("kind") eq "node" && column("node") == n
drop(src) = is_link(src) ? column("drop_ratio_mean") : NaN
overflow(n) = is_node(n) ? column("overflow_ratio_mean") : NaN
is_source_row(x) = (strcol("kind") eq "link" && column("dst") == column("src") + 1 && int(column("src")) % 2 == 0) || \
                   (strcol("kind") eq "node" && int(column("node")) % 2 == 0)
colours = "#1b9e77 #d95f02 #7570b3 #e7298a #66a61e"
max(a, b) = a > b ? a : b

stats "summary.csv" using (is_source_row(0) ? max(finite(column("drop_ratio_mean")), finite(column("overflow_ratio_mean"))) : 0) nooutput
set yrange [0:(STATS_max > 0 ? 1.05 * STATS_max : 0.01)]

set terminal svg size 800,600 noenhanced font "Arial,12" background rgb "white"
set output "fig/drop.svg"
set title "Drop and overflow ratio per source"
set xlabel "offered load per flow (Mbit/s)"
set ylabel "share of the generated packets"
set key outside right top
set grid

# Drops solid, overflows dashed, one colour per source.
plot for [k=0:4] "summary.csv" \
       using "load_mbps":(drop(2*k)) \
       with linespoints lc rgb word(colours, k + 1) dt 1 title sprintf("drop, node %d", 2*k), \
     for [k=0:4] "summary.csv" \
       using "load_mbps":(overflow(2*k)) \
       with linespoints lc rgb word(colours, k + 1) dt 2 title sprintf("overflow, node %d", 2*k)

set terminal pngcairo size 800,600 noenhanced font "Arial,11" background rgb "white"
set output "fig/drop.png"
replot
unset output
