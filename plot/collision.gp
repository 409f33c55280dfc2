# Collisions on the link of each flow per DATA frame sent on it (every
# collided frame counted once) against the offered load per flow, with 95 %
# confidence error bars when the run had several trials. The count takes in
# every frame of the link's exchanges, RTS frames too, so with RTS/CTS it
# can exceed 1: the axis says what it counts, not "probability".
# Read after figure_style.gp, in a payload directory; writes
# fig/collision.svg and fig/collision.png.
# A topology run has its own (flow_drop.gp, link_collision.gp).
if (has("topology")) { exit }

on_link(k) = strcol("kind") eq "link" && column("src") == fsrc[k + 1] && column("dst") == fdst[k + 1]
pick(k, name) = on_link(k) ? column(name) : NaN
mean(k) = pick(k, "collision_prob_mean")
half(k) = pick(k, "collision_prob_ci95_halfwidth")

top = 0
do for [k=0:flows-1] {
  stats data every ::flow_link_first(k)::flow_link_last(k) using (on_link(k) ? finite(column("collision_prob_mean")) + \
                    finite(column("collision_prob_ci95_halfwidth")) : 0) nooutput
  top = max(top, STATS_max)
}
set yrange [0:(top > 0 ? 1.05 * top : 0.01)]
set title titled("Collisions on the link of each flow")
set ylabel "collisions at the receiver per DATA frame sent"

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
