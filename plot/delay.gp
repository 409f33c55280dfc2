# Mean end-to-end delay of each flow against the offered load per flow, on a
# logarithmic scale, with 95 % confidence error bars when the run had several
# trials. A load at which a flow delivered nothing has no delay (NaN) and no
# point.
# Reads summary.csv in the current directory and writes fig/delay.svg and
# fig/delay.png.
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

is_flow(k) = strcol("kind") eq "flow" && column("flow") == k
pick(k, name) = is_flow(k) ? column(name) : NaN
mean(k) = pick(k, "delay_us_mean")
half(k) = finite(pick(k, "delay_us_ci95_halfwidth"))
# A logarithmic axis ends above zero: the lower end of a bar is kept there.
low(k) = mean(k) - half(k) > 0 ? mean(k) - half(k) : mean(k) / 100
colours = "#1b9e77 #d95f02 #7570b3 #e7298a #66a61e"

stats "summary.csv" using (strcol("kind") eq "flow" ? finite(column("delay_us_mean")) + \
                           finite(column("delay_us_ci95_halfwidth")) : 0) nooutput
top = STATS_max
if (top > 0) {
  stats "summary.csv" using (strcol("kind") eq "flow" && finite(column("delay_us_mean")) > 0 ? \
                             column("delay_us_mean") : NaN) nooutput
  set yrange [(STATS_min / 2):(top * 2)]
} else {
  set yrange [1:10]
}

set terminal svg size 800,600 noenhanced font "Arial,12" background rgb "white"
set output "fig/delay.svg"
set title "Mean end-to-end delay per flow"
set xlabel "offered load per flow (Mbit/s)"
set ylabel "mean delay (µs)"
set logscale y
set format y "%.0e"
set key outside right top
set grid

if (trials > 1) {
  plot for [k=0:4] "summary.csv" \
         using "load_mbps":(mean(k)):(low(k)):(mean(k) + half(k)) \
         with yerrorlines lc rgb word(colours, k + 1) title sprintf("%d→%d", 2*k, 2*k + 1)
} else {
  plot for [k=0:4] "summary.csv" \
         using "load_mbps":(mean(k)) \
         with linespoints lc rgb word(colours, k + 1) title sprintf("%d→%d", 2*k, 2*k + 1)
}

set terminal pngcairo size 800,600 noenhanced font "Arial,11" background rgb "white"
set output "fig/delay.png"
replot
unset output
