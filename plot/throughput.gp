# Throughput of each flow and of all flows against the offered load per flow,
# with 95 % confidence error bars when the run had several trials.
# Read after figure_style.gp, in a payload directory; writes
# fig/throughput.svg and fig/throughput.png.

# A column of the rows of one kind (and one flow, if k >= 0), NaN on the other
# rows. The rows of one series follow each other, so its line stays whole.
pick(kind, k, name) = (strcol("kind") eq kind && (k < 0 || (column("flow") == k && shows(k)))) ? column(name) : NaN
mean(kind, k) = pick(kind, k, "throughput_mbps_mean")
half(kind, k) = pick(kind, k, "throughput_mbps_ci95_halfwidth")

# The flows shown, before any range is fixed (stats keeps to it).
series_column = "throughput_mbps_mean"
eval select_flows
# All flows together are the highest curve.
stats data using (finite(mean("all_flows", -1)) + finite(half("all_flows", -1))) nooutput
set yrange [0:(STATS_max > 0 ? 1.05 * STATS_max : 1)]
set title titled("Throughput per flow" . flows_note("throughput"))
set ylabel "throughput (Mbit/s)"

# The error bars are solid whatever the series' dash pattern.
do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("throughput", shown_flows + 1) : to_png("throughput", shown_flows + 1))
  if (trials > 1) {
    plot for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(mean("flow", k)):(half("flow", k)) \
           with yerrorbars lt (k + 1) dt solid lw 1 ps 0 notitle, \
         for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(mean("flow", k)) \
           with linespoints lt (k + 1) title series_title(k), \
         data using "load_mbps":(mean("all_flows", -1)):(half("all_flows", -1)) \
           with yerrorbars lt 100 lw 1 ps 0 notitle, \
         data using "load_mbps":(mean("all_flows", -1)) with linespoints lt 100 title "all flows"
  } else {
    plot for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(mean("flow", k)) \
           with linespoints lt (k + 1) title series_title(k), \
         data using "load_mbps":(mean("all_flows", -1)) with linespoints lt 100 title "all flows"
  }
}
unset output
