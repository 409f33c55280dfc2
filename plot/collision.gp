# Collision probability per DATA frame (every collided frame counted once) on
# the link of each flow against the offered load per flow, with 95 %
# confidence error bars when the run had several trials. The other forward
# links (1→2, 3→4, …) carry no DATA and are left out.
# Reads summary.csv in the current directory and writes fig/collision.svg and
# fig/collision.png.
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

is_link(src) = strcol("kind") eq "link" && column("src") == src && column("dst") == src + 1
pick(src, name) = is_link(src) ? column(name) : NaN
is_flow_link(x) = strcol("kind") eq "link" && column("dst") == column("src") + 1 && int(column("src")) % 2 == 0
colours = "#1b9e77 #d95f02 #7570b3 #e7298a #66a61e"

stats "summary.csv" using (is_flow_link(0) ? finite(column("collision_prob_mean")) + \
                           finite(column("collision_prob_ci95_halfwidth")) : 0) nooutput
set yrange [0:(STATS_max > 0 ? 1.05 * STATS_max : 0.01)]

set terminal svg size 800,600 noenhanced font "Arial,12" background rgb "white"
set output "fig/collision.svg"
set title "Collision probability on the link of each flow"
set xlabel "offered load per flow (Mbit/s)"
set ylabel "collision probability per DATA frame"
set key outside right top
set grid

if (trials > 1) {
  plot for [k=0:4] "summary.csv" \
         using "load_mbps":(pick(2*k, "collision_prob_mean")):(pick(2*k, "collision_prob_ci95_halfwidth")) \
         with yerrorlines lc rgb word(colours, k + 1) title sprintf("%d→%d", 2*k, 2*k + 1)
} else {
  plot for [k=0:4] "summary.csv" \
         using "load_mbps":(pick(2*k, "collision_prob_mean")) \
         with linespoints lc rgb word(colours, k + 1) title sprintf("%d→%d", 2*k, 2*k + 1)
}

set terminal pngcairo size 800,600 noenhanced font "Arial,11" background rgb "white"
set output "fig/collision.png"
replot
unset output
