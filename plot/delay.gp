# Mean end-to-end delay of each flow in milliseconds against the offered load
# per flow, on a logarithmic scale, with 95 % confidence error bars when the
# run had several trials. A load at which a flow delivered nothing has no
# delay (NaN) and no point.
# Read after figure_style.gp, in a payload directory; writes fig/delay.svg
# and fig/delay.png.

is_flow(k) = strcol("kind") eq "flow" && column("flow") == k && shows(k)
mean(k) = is_flow(k) ? positive(column("delay_us_mean") / 1000) : NaN
half(k) = is_flow(k) ? finite(column("delay_us_ci95_halfwidth") / 1000) : NaN
# A logarithmic axis ends above zero: the lower end of a bar is kept there.
low(k) = mean(k) - half(k) > 0 ? mean(k) - half(k) : mean(k) / 100

# The flows shown, before any range is fixed (stats keeps to it).
series_column = "delay_us_mean"
eval select_flows
stats data using (strcol("kind") eq "flow" ? finite(column("delay_us_mean") / 1000) + \
                  finite(column("delay_us_ci95_halfwidth") / 1000) : 0) nooutput
top = STATS_max
if (top > 0) {
  stats data using (strcol("kind") eq "flow" ? positive(finite(column("delay_us_mean") / 1000)) : NaN) nooutput
  set yrange [(STATS_min / 2):(top * 2)]
} else {
  set yrange [0.1:10]
}
set title titled("Mean end-to-end delay per flow" . flows_note("delay"))
set ylabel "mean delay (ms)"
set logscale y
set format y "%g"

do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("delay", shown_flows) : to_png("delay", shown_flows))
  if (trials > 1) {
    plot for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(mean(k)):(low(k)):(mean(k) + half(k)) \
           with yerrorbars lt (k + 1) dt solid lw 1 ps 0 notitle, \
         for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(mean(k)) \
           with linespoints lt (k + 1) title series_title(k)
  } else {
    plot for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(mean(k)) \
           with linespoints lt (k + 1) title series_title(k)
  }
}
unset output
