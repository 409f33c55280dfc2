# The collision probability per frame on the link of each flow: collided
# frames at the receiver per frame the sender put on the air towards it
# (DATA, and RTS with RTS/CTS), against the offered load per flow, with 95 %
# confidence error bars when the run had several trials. A summary written
# before that column existed shows collisions per DATA frame instead, which
# with RTS/CTS counts the collided RTS frames too and can exceed 1.
# Read after figure_style.gp, in a payload directory; writes
# fig/collision.svg and fig/collision.png.
# A topology run has its own (flow_drop.gp, link_collision.gp).
if (has("topology")) { exit }

col_stem = has("collision_prob_per_frame_mean") ? "collision_prob_per_frame" : "collision_prob"
on_link(k) = strcol("kind") eq "link" && column("src") == fsrc[k + 1] && column("dst") == fdst[k + 1]
pick(k, name) = on_link(k) ? column(name) : NaN
mean(k) = pick(k, col_stem . "_mean")
half(k) = pick(k, col_stem . "_ci95_halfwidth")

top = 0
do for [k=0:flows-1] {
  stats data every ::flow_link_first(k)::flow_link_last(k) using (on_link(k) ? finite(column(col_stem . "_mean")) + \
                    finite(column(col_stem . "_ci95_halfwidth")) : 0) nooutput
  top = max(top, STATS_max)
}
set yrange [0:(top > 0 ? 1.05 * top : 0.01)]
set title titled("Collisions on the link of each flow")
set ylabel (col_stem eq "collision_prob" ? "collisions at the receiver per DATA frame sent" : \
            "collision probability per frame sent (DATA, RTS)")

do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("collision", flows) : to_png("collision", flows))
  if (trials > 1) {
    plot for [k=0:flows-1] data every ::flow_link_first(k)::flow_link_last(k) using (at_load(k, flows)):(mean(k)):(half(k)) \
           with yerrorbars lt (k + 1) dt solid lw 1 ps 0 notitle, \
         for [k=0:flows-1] data every ::flow_link_first(k)::flow_link_last(k) using (at_load(k, flows)):(mean(k)) \
           with linespoints lt (k + 1) title flow_name(k)
  } else {
    plot for [k=0:flows-1] data every ::flow_link_first(k)::flow_link_last(k) using (at_load(k, flows)):(mean(k)) \
           with linespoints lt (k + 1) title flow_name(k)
  }
}
unset output
