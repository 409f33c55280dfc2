# A topology's drop ratio (packets of each flow dropped at the retry limit,
# at any hop) and loss ratio (refused by a full buffer, at the source or a
# relay), both per offered packet, against the offered load per flow, in two
# panels on logarithmic scales, with 95 % confidence error bars when the run
# had several trials. A load without any (a ratio of 0) has no point; a panel
# without any says so. With more than max_series flows each panel shows those
# with the highest ratios.
# Read after figure_style.gp, in the payload directory of a topology run;
# writes fig/drop.svg and fig/drop.png.
if (!has("topology")) { exit }

is_flow(k) = strcol("kind") eq "flow" && column("flow") == k && shows(k)
ratio_of(k, name) = is_flow(k) ? positive(column(name . "_mean")) : NaN
half_of(k, name) = is_flow(k) ? finite(column(name . "_ci95_halfwidth")) : NaN
low(v, h) = v - h > 0 ? v - h : v / 100

# The smallest and largest ratio above zero of a column of the flow rows.
range_of = 'stats data using ((strcol("kind") eq "flow" && finite(column(name)) > 0) ? column(name) : 1e300) nooutput; lo = STATS_min; stats data using (strcol("kind") eq "flow" ? finite(column(name)) : 0) nooutput; hi = STATS_max'
name = "drop_ratio_mean"
eval range_of
drop_lo = lo
drop_hi = hi
name = "loss_ratio_mean"
eval range_of
loss_lo = lo
loss_hi = hi

panel_range(lo, hi) = sprintf("set yrange [%g:%g]", hi > 0 ? lo / 3 : 1e-4, hi > 0 ? min(2, hi * 3) : 1)
none_label(hi, what) = hi > 0 ? "unset label 1" : sprintf('set label 1 "no %s at any load" at graph 0.5, 0.5 center', what)
# One panel: the flows with the highest values of `panel` (a column stem).
draw_panel = 'set autoscale y; if (panel_hi > 0) { set key } else { unset key }; series_column = panel . "_mean"; eval select_flows; set title panel_title . (panel_hi > 0 ? flows_note(panel eq "drop_ratio" ? "drop ratio" : "loss ratio") : ""); eval panel_range(panel_lo, panel_hi); eval none_label(panel_hi, panel_none); if (trials > 1) { plot for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(ratio_of(k, panel)):(low(ratio_of(k, panel), half_of(k, panel))):(ratio_of(k, panel) + half_of(k, panel)) with yerrorbars lt (k + 1) dt solid lw 1 ps 0 notitle, for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(ratio_of(k, panel)) with linespoints lt (k + 1) title series_title(k) } else { plot for [k=0:flows-1] data every ::flow_first(k)::flow_last(k) using (at_load(k, flows)):(ratio_of(k, panel)) with linespoints lt (k + 1) title series_title(k) }'

set format y "%g"
set key maxcols 1
do for [format in "svg png"] {
  # Room for both keys in one column each, beside their panels.
  eval (format eq "svg" ? to_svg("drop", 2 * shown_flows + 10) : to_png("drop", 2 * shown_flows + 10))
  set multiplot layout 2, 1 title titled("Drop and loss ratio of each flow")
  # The same plot width in both panels, whatever their keys.
  set lmargin at screen 0.1
  set rmargin at screen 0.72
  unset logscale y
  panel = "drop_ratio"
  panel_title = "dropped at the retry limit, at any hop"
  panel_lo = drop_lo
  panel_hi = drop_hi
  panel_none = "drop"
  set ylabel "drops per offered packet"
  set logscale y
  eval draw_panel
  panel = "loss_ratio"
  panel_title = "lost to a full buffer, at the source or a relay"
  panel_lo = loss_lo
  panel_hi = loss_hi
  panel_none = "loss"
  set ylabel "losses per offered packet"
  eval draw_panel
  unset multiplot
  unset lmargin
  unset rmargin
}
unset output
