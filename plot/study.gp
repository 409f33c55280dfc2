# The figures that compare the cases of a study, drawn at the study's root
# from the summary.csv of every case. Read after a part that the program
# writes from the cases (cases; case_file[c], the summary of case c relative
# to the root; case_label[c], the settings that make it a case; varying, the
# names of those settings; data, the first case's summary) and after
# figure_style.gp. Writes, as .svg and .png:
#   fig/study_throughput:      the total throughput of each case;
#   fig/study_flow_throughput: the throughput of each flow, one panel per case;
#   fig/study_collision:       the collision probability per frame on each
#                              flow's link (of a topology: on each link that
#                              carried DATA), one panel per case, each with
#                              its own y range;
#   fig/study_delay:           the mean delay of each flow, one panel per case;
#   fig/study_fairness:        Jain's index of the flow throughputs, one line
#                              per case.

# The flows of every case: flow k of case c runs from case_src[at(c, k)] to
# case_dst[at(c, k)]; cases may have different numbers of flows.
max_flows = 64
at(c, k) = (c - 1) * max_flows + k + 1
array case_flows[cases]
array case_src[cases * max_flows]
array case_dst[cases * max_flows]
do for [c=1:cases] {
  stats case_file[c] using (strcol("kind") eq "flow" ? column("flow") : -1) nooutput
  case_flows[c] = int(STATS_max) + 1
  stats case_file[c] using (strcol("kind") eq "flow" ? \
                    (case_src[at(c, int(column("flow")))] = int(column("src")), \
                     case_dst[at(c, int(column("flow")))] = int(column("dst")), 0) : 0) nooutput
}
# The hops of each flow's route, from the network.csv beside each case's
# summary (0 where there is none, as beside a summary written before it).
array case_hops[cases * max_flows]
do for [i=1:cases * max_flows] { case_hops[i] = 0 }
network_of(c) = case_file[c][1:strlen(case_file[c]) - strlen("summary.csv")] . "network.csv"
do for [c=1:cases] {
  if (system("test -r '" . network_of(c) . "' && echo yes") eq "yes") {
    stats network_of(c) using (strcol("kind") eq "flow" && column("flow") < case_flows[c] ? \
                               (case_hops[at(c, int(column("flow")))] = int(column("hops")), 0) : 0) nooutput
  }
}
# As the figures of a run name them: "0 → 3 (3 hops)".
case_flow_name(c, k) = (h = case_hops[at(c, k)], \
                        h > 0 ? sprintf("%d → %d (%d hop%s)", case_src[at(c, k)], case_dst[at(c, k)], h, h == 1 ? "" : "s") \
                              : sprintf("%d → %d", case_src[at(c, k)], case_dst[at(c, k)]))

# One figure of panels, two side by side, the same y range in all unless
# per_panel is set: then panel c has the range 0 to case_top[c].
per_panel = 0
array case_top[cases]
columns = cases > 1 ? 2 : 1
rows = int((cases + columns - 1) / columns)
panel_svg(stem) = sprintf('set terminal svg size %d,%d noenhanced font "Arial,12" background rgb "white"; set output "fig/%s.svg"', 560 * columns, 90 + 340 * rows, stem)
panel_png(stem) = sprintf('set terminal pngcairo size %d,%d noenhanced font "Arial,11" background rgb "white"; set output "fig/%s.png"', 560 * columns, 90 + 340 * rows, stem)

# Total throughput: one series per case.
total(c) = strcol("kind") eq "all_flows" ? column("throughput_mbps_mean") : NaN
total_half(c) = strcol("kind") eq "all_flows" ? finite(column("throughput_mbps_ci95_halfwidth")) : NaN
# The largest value of an expression of the rows over every case: stats_all
# with the expression in cell_value. stats leaves out values outside a fixed
# y range, so the range of the figure before is lifted first.
stats_all = 'set autoscale y; top = 0; do for [c=1:cases] { stats case_file[c] using (cell_value(0)) nooutput; top = max(top, STATS_max) }'
cell_value(x) = finite(total(0)) + finite(total_half(0))
eval stats_all
set yrange [0:(top > 0 ? 1.05 * top : 1)]
# The case labels can be long: the key goes below the plot, so that the plot
# keeps its width.
set key outside center bottom vertical Left reverse samplen 3 spacing 1.1 maxcols 2 font ",10"
set title titled("Total throughput of each case")
set ylabel "throughput of all flows (Mbit/s)"
do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("study_throughput", cases) : to_png("study_throughput", cases))
  plot for [c=1:cases] case_file[c] using (at_load(c - 1, cases)):(trials > 1 ? total(c) : NaN):(total_half(c)) \
         with yerrorbars lt c dt solid lw 1 ps 0 notitle, \
       for [c=1:cases] case_file[c] using (at_load(c - 1, cases)):(total(c)) \
         with linespoints lt c title case_label[c]
}
unset output

# A quantity of each flow (of its row, or of its link's row) in one panel per
# case, each flow in its own style.
flow_row(c, k) = strcol("kind") eq "flow" && column("flow") == k
link_row(c, k) = strcol("kind") eq "link" && column("src") == case_src[at(c, k)] && \
                 column("dst") == case_dst[at(c, k)]
set key outside right top vertical Left reverse samplen 2 spacing 1.0 font ",10"
panels = 'set multiplot layout rows, columns title titled(figure_title); do for [c=1:cases] { set title case_label[c]; if (per_panel) { set yrange [0:case_top[c]] }; n = case_flows[c]; if (trials > 1) { plot for [k=0:n-1] case_file[c] using (at_load(k, n)):(mean(c, k)):(low(c, k)):(high(c, k)) with yerrorbars lt (k + 1) dt solid lw 1 ps 0 notitle, for [k=0:n-1] case_file[c] using (at_load(k, n)):(mean(c, k)) with linespoints lt (k + 1) ps 0.8 title case_flow_name(c, k) } else { plot for [k=0:n-1] case_file[c] using (at_load(k, n)):(mean(c, k)) with linespoints lt (k + 1) ps 0.8 title case_flow_name(c, k) } }; unset multiplot'

figure_title = "Throughput per flow"
set ylabel "throughput (Mbit/s)"
mean(c, k) = flow_row(c, k) ? column("throughput_mbps_mean") : NaN
low(c, k) = mean(c, k) - (flow_row(c, k) ? finite(column("throughput_mbps_ci95_halfwidth")) : 0)
high(c, k) = mean(c, k) + (flow_row(c, k) ? finite(column("throughput_mbps_ci95_halfwidth")) : 0)
cell_value(x) = strcol("kind") eq "flow" ? finite(column("throughput_mbps_mean")) + \
                finite(column("throughput_mbps_ci95_halfwidth")) : 0
eval stats_all
set yrange [0:(top > 0 ? 1.05 * top : 1)]
do for [format in "svg png"] {
  eval (format eq "svg" ? panel_svg("study_flow_throughput") : panel_png("study_flow_throughput"))
  eval panels
}
unset output

# Collided frames per frame the link's sender put on the air: a probability
# with and without RTS/CTS. The cases differ by decades (a starved link with
# RTS/CTS against hidden DATA collisions without), so each panel has its own
# range. Summaries written before the column existed show collisions per
# DATA frame.
col_stem = has("collision_prob_per_frame_mean") ? "collision_prob_per_frame" : "collision_prob"
set ylabel (col_stem eq "collision_prob" ? "collisions per DATA frame sent" : \
            "collided frames per frame sent (DATA, RTS)")
if (!has("topology")) {
  # On the line every flow has one link, from its source to its destination.
  figure_title = "Collision probability on the link of each flow (each panel its own scale)"
  mean(c, k) = link_row(c, k) ? column(col_stem . "_mean") : NaN
  low(c, k) = mean(c, k) - (link_row(c, k) ? finite(column(col_stem . "_ci95_halfwidth")) : 0)
  high(c, k) = mean(c, k) + (link_row(c, k) ? finite(column(col_stem . "_ci95_halfwidth")) : 0)
  set autoscale y
  do for [c=1:cases] {
    stats case_file[c] using (strcol("kind") eq "link" ? finite(column(col_stem . "_mean")) + \
                              finite(column(col_stem . "_ci95_halfwidth")) : 0) nooutput
    case_top[c] = STATS_max > 0 ? 1.05 * STATS_max : 0.01
  }
  per_panel = 1
  do for [format in "svg png"] {
    eval (format eq "svg" ? panel_svg("study_collision") : panel_png("study_collision"))
    eval panels
  }
  unset output
  per_panel = 0
} else {
  # A flow of a topology may run over several hops and has no link of its
  # own: each panel draws the links of its case that carried DATA, as the
  # figure of a run does, at most max_series of them (those with the highest
  # values). Case c's links are link_start[c] + 1 to link_start[c] +
  # case_links[c]; link l runs from lsrc[l] to ldst[l] on the rows lfirst[l]
  # to llast[l] (the rows of a link follow each other), its highest value
  # ltop[l], the highest top of its bars lbar[l], its place in the key
  # lrank[l] (0: not shown).
  array case_links[cases]
  array link_start[cases]
  array case_shown[cases]
  set autoscale y
  total_links = 0
  do for [c=1:cases] {
    links = 0
    previous = -1
    stats case_file[c] using (strcol("kind") eq "link" ? (id = column("src") * 1000 + column("dst"), \
                              id != previous ? (links = links + 1, previous = id) : 0, 0) : 0) nooutput
    case_links[c] = links
    link_start[c] = total_links
    total_links = total_links + links
  }
  array lsrc[max(total_links, 1)]
  array ldst[max(total_links, 1)]
  array lfirst[max(total_links, 1)]
  array llast[max(total_links, 1)]
  array ltop[max(total_links, 1)]
  array lbar[max(total_links, 1)]
  array lrank[max(total_links, 1)]
  any_limited = 0
  do for [c=1:cases] {
    links = link_start[c]
    previous = -1
    stats case_file[c] using (strcol("kind") eq "link" ? \
                      (id = column("src") * 1000 + column("dst"), \
                       id != previous ? (links = links + 1, lsrc[links] = int(column("src")), ldst[links] = int(column("dst")), \
                                         lfirst[links] = $0, ltop[links] = -1e300, lbar[links] = 0, previous = id) : 0, \
                       llast[links] = $0, ltop[links] = max(ltop[links], finite(column(col_stem . "_mean"))), \
                       lbar[links] = max(lbar[links], finite(column(col_stem . "_mean")) + finite(column(col_stem . "_ci95_halfwidth"))), 0) : 0) nooutput
    lfrom = link_start[c] + 1
    lto = link_start[c] + case_links[c]
    limited = case_links[c] > max_series
    any_limited = any_limited || limited
    case_shown[c] = limited ? max_series : case_links[c]
    do for [l = lfrom:lto] { lrank[l] = limited ? 0 : l - link_start[c] }
    if (limited) {
      do for [n = 1:max_series] {
        best = 0
        do for [l = lfrom:lto] { if (lrank[l] == 0 && (best == 0 || ltop[l] > ltop[max(best, lfrom)])) { best = l } }
        lrank[best] = n
      }
    }
    top = 0
    do for [l = lfrom:lto] { if (lrank[l] > 0) { top = max(top, lbar[l]) } }
    case_top[c] = top > 0 ? 1.05 * top : 0.01
  }
  on_link(l) = lrank[l] > 0 && strcol("kind") eq "link" && column("src") == lsrc[l] && column("dst") == ldst[l]
  link_mean(l) = on_link(l) ? column(col_stem . "_mean") : NaN
  link_half(l) = on_link(l) ? finite(column(col_stem . "_ci95_halfwidth")) : NaN
  link_name(l) = lrank[l] > 0 ? sprintf("%d → %d", lsrc[l], ldst[l]) : ""
  figure_title = "Collision probability on each link that carried DATA (each panel its own scale" . \
                 (any_limited ? sprintf(", at most the %d links with the highest", max_series) : "") . ")"
  link_panels = 'set multiplot layout rows, columns title titled(figure_title); do for [c=1:cases] { set title case_label[c]; set yrange [0:case_top[c]]; s = link_start[c]; n = case_shown[c]; if (case_links[c] == 0) { set label 1 "no link carried DATA at any load" at graph 0.5, 0.5 center; plot case_file[c] using "load_mbps":(NaN) notitle; unset label 1 } else { if (trials > 1) { plot for [l=s+1:s+case_links[c]] case_file[c] every ::lfirst[l]::llast[l] using (at_load(lrank[l] - 1, n)):(link_mean(l)):(link_half(l)) with yerrorbars lt (lrank[l] > 0 ? lrank[l] : 1) dt solid lw 1 ps 0 notitle, for [l=s+1:s+case_links[c]] case_file[c] every ::lfirst[l]::llast[l] using (at_load(lrank[l] - 1, n)):(link_mean(l)) with linespoints lt (lrank[l] > 0 ? lrank[l] : 1) ps 0.8 title link_name(l) } else { plot for [l=s+1:s+case_links[c]] case_file[c] every ::lfirst[l]::llast[l] using (at_load(lrank[l] - 1, n)):(link_mean(l)) with linespoints lt (lrank[l] > 0 ? lrank[l] : 1) ps 0.8 title link_name(l) } } }; unset multiplot'
  do for [format in "svg png"] {
    eval (format eq "svg" ? panel_svg("study_collision") : panel_png("study_collision"))
    eval link_panels
  }
  unset output
}

figure_title = "Mean end-to-end delay per flow"
set ylabel "mean delay (ms)"
mean(c, k) = flow_row(c, k) ? positive(column("delay_us_mean") / 1000) : NaN
half_ms(c, k) = flow_row(c, k) ? finite(column("delay_us_ci95_halfwidth") / 1000) : 0
# A logarithmic axis ends above zero: the lower end of a bar is kept there.
low(c, k) = mean(c, k) - half_ms(c, k) > 0 ? mean(c, k) - half_ms(c, k) : mean(c, k) / 100
high(c, k) = mean(c, k) + half_ms(c, k)
cell_value(x) = strcol("kind") eq "flow" ? finite(column("delay_us_mean") / 1000) + \
                finite(column("delay_us_ci95_halfwidth") / 1000) : 0
eval stats_all
bottom = 1e300
do for [c=1:cases] {
  stats case_file[c] using ((strcol("kind") eq "flow" && finite(column("delay_us_mean")) > 0) ? \
                            column("delay_us_mean") / 1000 : 1e300) nooutput
  bottom = min(bottom, STATS_min)
}

if (top > 0) { set yrange [(bottom / 2):(top * 2)] } else { set yrange [0.1:10] }
set logscale y
set format y "%g"
do for [format in "svg png"] {
  eval (format eq "svg" ? panel_svg("study_delay") : panel_png("study_delay"))
  eval panels
}
unset output

# Jain's index (sum x)^2 / (n sum x^2) of the flows' mean throughputs x at
# every load of every case, one line per case. The sums are gathered by load
# (0 to 1000 Mbit/s) from the flow rows, and drawn at the all_flows row of
# the load.
unset logscale y
set format y "%g"
load_slots = 1001
array jain_sum[cases * load_slots]
array jain_squares[cases * load_slots]
array jain_count[cases * load_slots]
do for [i=1:cases * load_slots] { jain_sum[i] = 0; jain_squares[i] = 0; jain_count[i] = 0 }
jain_slot(c) = (c - 1) * load_slots + int(column("load_mbps")) + 1
set autoscale y  # stats leaves out values outside a fixed range
do for [c=1:cases] {
  stats case_file[c] using (strcol("kind") eq "flow" ? \
                    (i = jain_slot(c), x = finite(column("throughput_mbps_mean")), \
                     jain_sum[i] = jain_sum[i] + x, jain_squares[i] = jain_squares[i] + x * x, \
                     jain_count[i] = jain_count[i] + 1, 0) : 0) nooutput
}
jain(c) = (i = jain_slot(c), jain_squares[i] > 0 ? jain_sum[i] ** 2 / (jain_count[i] * jain_squares[i]) : NaN)
set yrange [0:1.05]
set key outside center bottom vertical Left reverse samplen 3 spacing 1.1 maxcols 2 font ",10"
set title titled("Fairness among the flows of each case")
set ylabel "Jain's fairness index of the flow throughputs"
do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("study_fairness", cases) : to_png("study_fairness", cases))
  plot for [c=1:cases] case_file[c] using (at_load(c - 1, cases)):(strcol("kind") eq "all_flows" ? jain(c) : NaN) \
         with linespoints lt c title case_label[c]
}
unset output
