# Drop ratio (packets discarded at the retry limit, on the link of each flow)
# and buffer-overflow ratio (of each flow's source) against the offered load
# per flow, in two panels on logarithmic scales, with 95 % confidence error
# bars when the run had several trials. A load without any drop or overflow
# (a ratio of 0) has no point; a panel without any says so.
# Read after figure_style.gp, in a payload directory; writes fig/drop.svg and
# fig/drop.png.
# A topology run has its own (flow_drop.gp, link_collision.gp).
if (has("topology")) { exit }

on_link(k) = strcol("kind") eq "link" && column("src") == fsrc[k + 1] && column("dst") == fdst[k + 1]
at_source(k) = strcol("kind") eq "node" && column("node") == fsrc[k + 1]
drop(k) = on_link(k) ? positive(column("drop_ratio_mean")) : NaN
drop_half(k) = on_link(k) ? finite(column("drop_ratio_ci95_halfwidth")) : NaN
overflow(k) = at_source(k) ? positive(column("overflow_ratio_mean")) : NaN
overflow_half(k) = at_source(k) ? finite(column("overflow_ratio_ci95_halfwidth")) : NaN
# A logarithmic axis ends above zero: the lower end of a bar is kept there.
low(v, h) = v - h > 0 ? v - h : v / 100

# The smallest and largest ratio above zero of a column of one kind of row
# (every row counts, so that stats always has points).
ratio = 'stats data using ((strcol("kind") eq kind && finite(column(name)) > 0) ? column(name) : 1e300) nooutput; lo = STATS_min; stats data using (strcol("kind") eq kind ? finite(column(name)) : 0) nooutput; hi = STATS_max'
kind = "link"
name = "drop_ratio_mean"
eval ratio
drop_lo = lo
drop_hi = hi
kind = "node"
name = "overflow_ratio_mean"
eval ratio
overflow_lo = lo
overflow_hi = hi

set logscale y
set format y "%g"
panel_range(lo, hi) = sprintf("set yrange [%g:%g]", hi > 0 ? lo / 3 : 1e-4, hi > 0 ? min(2, hi * 3) : 1)
none_label(hi, what) = hi > 0 ? "unset label 1" : sprintf('set label 1 "no %s at any load" at graph 0.5, 0.5 center', what)

do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("drop", 2 * flows) : to_png("drop", 2 * flows))
  set multiplot layout 2, 1 title titled("Drop and overflow ratio of each flow")
  # The same plot width in both panels, whatever their keys.
  set lmargin at screen 0.1
  set rmargin at screen 0.8
  set title "dropped at the retry limit, on the flow's link"
  set ylabel "drops per packet"
  eval panel_range(drop_lo, drop_hi)
  eval none_label(drop_hi, "drop")
  if (trials > 1) {
    plot for [k=0:flows-1] data every ::flow_link_first(k)::flow_link_last(k) using (at_load(k, flows)):(drop(k)):(low(drop(k), drop_half(k))):(drop(k) + drop_half(k)) \
           with yerrorbars lt (k + 1) dt solid lw 1 ps 0 notitle, \
         for [k=0:flows-1] data every ::flow_link_first(k)::flow_link_last(k) using (at_load(k, flows)):(drop(k)) with linespoints lt (k + 1) title flow_name(k)
  } else {
    plot for [k=0:flows-1] data every ::flow_link_first(k)::flow_link_last(k) using (at_load(k, flows)):(drop(k)) with linespoints lt (k + 1) title flow_name(k)
  }
  set title "lost to a full buffer, at the flow's source"
  set ylabel "overflows per packet"
  eval panel_range(overflow_lo, overflow_hi)
  eval none_label(overflow_hi, "overflow")
  if (trials > 1) {
    plot for [k=0:flows-1] data every ::node_first(fsrc[k + 1])::node_last(fsrc[k + 1]) using (at_load(k, flows)):(overflow(k)):(low(overflow(k), overflow_half(k))):(overflow(k) + overflow_half(k)) \
           with yerrorbars lt (k + 1) dt solid lw 1 ps 0 notitle, \
         for [k=0:flows-1] data every ::node_first(fsrc[k + 1])::node_last(fsrc[k + 1]) using (at_load(k, flows)):(overflow(k)) with linespoints lt (k + 1) title sprintf("node %d", fsrc[k + 1])
  } else {
    plot for [k=0:flows-1] data every ::node_first(fsrc[k + 1])::node_last(fsrc[k + 1]) using (at_load(k, flows)):(overflow(k)) with linespoints lt (k + 1) title sprintf("node %d", fsrc[k + 1])
  }
  unset multiplot
  unset lmargin
  unset rmargin
}
unset output
