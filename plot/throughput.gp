# Throughput of each flow and of all flows against the offered load per flow,
# with 95 % confidence error bars when the run had several trials.
# Reads summary.csv in the current directory (a payload directory of a run)
# and writes fig/throughput.svg and fig/throughput.png.
set datafile separator ","
set encoding utf8
stats "summary.csv" using "load_mbps" nooutput
max_load = STATS_max
stats "summary.csv" using "trials" nooutput
trials = STATS_max
# Fixed ranges: gnuplot then draws a series without points (a quantity that is
# NaN throughout, as at zero load) silently instead of failing on it.
set xrange [0:(max_load > 0 ? max_load : 1)]
# A value, or 0 where it is NaN, infinite or empty.
finite(v) = (v == v && abs(v) < 1e300) ? v : 0

# A column of the rows of one kind (and one flow, if k >= 0), NaN on the other
# rows. The rows of one series follow each other, so its line stays whole.
pick(kind, k, name) = (strcol("kind") eq kind && (k < 0 || column("flow") == k)) ? column(name) : NaN
colours = "#1b9e77 #d95f02 #7570b3 #e7298a #66a61e"

# All flows together are the highest curve.
stats "summary.csv" using (finite(pick("all_flows", -1, "throughput_mbps_mean")) + \
                           finite(pick("all_flows", -1, "throughput_mbps_ci95_halfwidth"))) nooutput
set yrange [0:(STATS_max > 0 ? 1.05 * STATS_max : 1)]

set terminal svg size 800,600 noenhanced font "Arial,12" background rgb "white"
set output "fig/throughput.svg"
set title "Throughput per flow"
set xlabel "offered load per flow (Mbit/s)"
set ylabel "throughput (Mbit/s)"
set key outside right top
set grid

if (trials > 1) {
  plot for [k=0:4] "summary.csv" \
         using "load_mbps":(pick("flow", k, "throughput_mbps_mean")):(pick("flow", k, "throughput_mbps_ci95_halfwidth")) \
         with yerrorlines lc rgb word(colours, k + 1) title sprintf("%d→%d", 2*k, 2*k + 1), \
       "summary.csv" \
         using "load_mbps":(pick("all_flows", -1, "throughput_mbps_mean")):(pick("all_flows", -1, "throughput_mbps_ci95_halfwidth")) \
         with yerrorlines lc rgb "black" lw 2 title "all flows"
} else {
  plot for [k=0:4] "summary.csv" \
         using "load_mbps":(pick("flow", k, "throughput_mbps_mean")) \
         with linespoints lc rgb word(colours, k + 1) title sprintf("%d→%d", 2*k, 2*k + 1), \
       "summary.csv" \
         using "load_mbps":(pick("all_flows", -1, "throughput_mbps_mean")) \
         with linespoints lc rgb "black" lw 2 title "all flows"
}

set terminal pngcairo size 800,600 noenhanced font "Arial,11" background rgb "white"
set output "fig/throughput.png"
replot
unset output
