# Time shares of the nodes: X (own DATA exchange), Y (medium busy or serving
# another node) and Z (idle or counting down). Two figures:
#   fig/time_shares_max_load: every node at the highest load, stacked bars;
#   fig/time_shares_vs_load:  an outer source (node 0) and a middle source
#                             (node 4) against the offered load per flow.
# Reads summary.csv in the current directory and writes both as .svg and .png.
set datafile separator ","
set encoding utf8
stats "summary.csv" using "load_mbps" nooutput
max_load = STATS_max

share(node, name) = (strcol("kind") eq "node" && column("node") == node) ? column(name) : NaN
at_max(name) = (strcol("kind") eq "node" && column("load_mbps") == max_load) ? column(name) : NaN
x_colour = "#d95f02"
y_colour = "#7570b3"
z_colour = "#1b9e77"

# Stacked bars: each bar is drawn from the top down, X + Y + Z, then X + Y,
# then X, so that the visible bands are Z, Y and X.
set terminal svg size 800,600 noenhanced font "Arial,12" background rgb "white"
set output "fig/time_shares_max_load.svg"
set title sprintf("Time shares of every node at %g Mbit/s per flow", max_load)
set xlabel "node"
set ylabel "share of the measured window"
set key outside below horizontal maxrows 1
set bmargin 5
set grid y
set xrange [-0.6:9.6]
set xtics 1
set yrange [0:1.05]
set style fill solid 0.9 border rgb "black"
set boxwidth 0.7
plot "summary.csv" using "node":(at_max("x_share_mean") + at_max("y_share_mean") + at_max("z_share_mean")) \
       with boxes lc rgb z_colour title "Z idle/counting down", \
     "summary.csv" using "node":(at_max("x_share_mean") + at_max("y_share_mean")) \
       with boxes lc rgb y_colour title "Y busy/serving another", \
     "summary.csv" using "node":(at_max("x_share_mean")) \
       with boxes lc rgb x_colour title "X own DATA exchange"

set terminal pngcairo size 800,600 noenhanced font "Arial,11" background rgb "white"
set output "fig/time_shares_max_load.png"
replot
unset output

set xrange [0:(max_load > 0 ? max_load : 1)]
set xtics autofreq
set terminal svg size 800,600 noenhanced font "Arial,12" background rgb "white"
set output "fig/time_shares_vs_load.svg"
set title "Time shares of an outer and a middle source"
set xlabel "offered load per flow (Mbit/s)"
set ylabel "share of the measured window"
set key outside right top
set grid
set yrange [0:1.05]
# Node 0 solid, node 4 dashed.
plot "summary.csv" using "load_mbps":(share(0, "x_share_mean")) with linespoints lc rgb x_colour dt 1 title "X, node 0", \
     "summary.csv" using "load_mbps":(share(0, "y_share_mean")) with linespoints lc rgb y_colour dt 1 title "Y, node 0", \
     "summary.csv" using "load_mbps":(share(0, "z_share_mean")) with linespoints lc rgb z_colour dt 1 title "Z, node 0", \
     "summary.csv" using "load_mbps":(share(4, "x_share_mean")) with linespoints lc rgb x_colour dt 2 title "X, node 4", \
     "summary.csv" using "load_mbps":(share(4, "y_share_mean")) with linespoints lc rgb y_colour dt 2 title "Y, node 4", \
     "summary.csv" using "load_mbps":(share(4, "z_share_mean")) with linespoints lc rgb z_colour dt 2 title "Z, node 4"

set terminal pngcairo size 800,600 noenhanced font "Arial,11" background rgb "white"
set output "fig/time_shares_vs_load.png"
replot
unset output
