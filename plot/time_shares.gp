# Time shares of the nodes: X (own DATA exchange), Y (medium busy or serving
# another node), Z (idle or counting down) and the other part, the rest of
# the window, 1 - X - Y - Z: the time a node spends in the RTS/CTS states,
# which belong to none of the three (0 without RTS/CTS). Two figures:
#   fig/time_shares_max_load: every node at the highest load, stacked bars,
#     with each share's own 95 % confidence bar at the top of its band when
#     the run had several trials;
#   fig/time_shares_vs_load: an outer source (node 0) and a middle source
#     (node 2 x floor(F / 2) of F pairs) against the offered load per flow.
# Read after figure_style.gp, in a payload directory; writes both as .svg
# and .png.

is_node(n) = strcol("kind") eq "node" && column("node") == n
at_max(n) = is_node(n) && column("load_mbps") == max_load
share(name) = finite(column(name . "_mean"))
half(name) = finite(column(name . "_ci95_halfwidth"))
other_share(x) = max(0, 1 - share("x_share") - share("y_share") - share("z_share"))
# Rounding leaves about 1e-16 where the shares add up to 1.
stats data using (strcol("kind") eq "node" ? other_share(0) : 0) nooutput
has_other = STATS_max > 1e-9
x_colour = "#d95f02"
y_colour = "#7570b3"
z_colour = "#66c2a5"
other_colour = "#bdbdbd"
share_names = "x_share y_share z_share"
share_title(i) = i == 1 ? "X own DATA exchange" : i == 2 ? "Y busy or serving another" : "Z idle or counting down"
other_title = "other: RTS/CTS states"
share_colour(i) = word(x_colour . " " . y_colour . " " . z_colour, i)
# The top of band i (1 = X, 2 = X + Y, 3 = X + Y + Z) at one row.
band_top(i) = share("x_share") + (i >= 2 ? share("y_share") : 0) + (i >= 3 ? share("z_share") : 0)

set title titled(sprintf("Time shares of every node at %g Mbit/s per flow", max_load))
set xlabel "node"
set ylabel "share of the measured window"
set grid noxtics ytics
set xrange [-0.6:(nodes - 0.4)]
if (nodes <= 24) { set xtics 1 } else { set xtics autofreq }
set yrange [0:1.05]
set style fill solid 1.0 border rgb "black"
set boxwidth 0.7
# Each bar is drawn from the top down, so that the visible bands are, from
# the bottom, X, Y, Z and the other part.
do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("time_shares_max_load", 5) : to_png("time_shares_max_load", 5))
  plot data using "node":(at_max(column("node")) ? band_top(3) + other_share(0) : NaN) \
         with boxes lt 101 lc rgb other_colour title (has_other ? other_title : ""), \
       for [i=3:1:-1] data using "node":(at_max(column("node")) ? band_top(i) : NaN) \
         with boxes lt 101 lc rgb share_colour(i) title share_title(i), \
       for [i=1:3] data using "node":(trials > 1 && at_max(column("node")) ? band_top(i) : NaN): \
         (at_max(column("node")) ? half(word(share_names, i)) : NaN) \
         with yerrorbars lt 101 title (trials > 1 && i == 1 ? "95 % confidence" : "")
}
unset output

# Two nodes, four shares: the share by colour and point type, the node by
# dash pattern.
middle = 2 * int(nodes / 4)
# In a topology the two nodes are whatever stands there, sources or not.
set title titled(middle == 0 ? "Time shares of node 0" : \
                 has("topology") ? sprintf("Time shares of nodes 0 and %d", middle) \
                                 : sprintf("Time shares of an outer (0) and a middle source (%d)", middle))
set xlabel "offered load per flow (Mbit/s)"
set xrange [(max_load > 0 ? -0.02 * max_load : -1):(max_load > 0 ? 1.02 * max_load : 1)]
set xtics autofreq
set grid
array share_points[4] = [5, 7, 9, 13]
array node_dash[2] = [1, 2]
entries = (middle > 0 ? 2 : 1) * (has_other ? 4 : 3)
node_share(n, i) = is_node(n) ? share(word(share_names, i)) : NaN
node_half(n, i) = is_node(n) ? half(word(share_names, i)) : NaN
node_other(n) = is_node(n) ? other_share(0) : NaN
last_node = middle > 0 ? 1 : 0
do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("time_shares_vs_load", entries) : to_png("time_shares_vs_load", entries))
  plot for [m=0:last_node] for [i=1:3] data every ::node_first(m * middle)::node_last(m * middle) using (at_load(m, last_node + 1)):(trials > 1 ? node_share(m * middle, i) : NaN):(node_half(m * middle, i)) \
         with yerrorbars lt 101 lc rgb share_colour(i) notitle, \
       for [m=0:last_node] for [i=1:3] data every ::node_first(m * middle)::node_last(m * middle) using (at_load(m, last_node + 1)):(node_share(m * middle, i)) \
         with linespoints lc rgb share_colour(i) dt node_dash[m + 1] pt share_points[i] ps 1.0 lw 1.5 \
         title sprintf("%s, node %d", word("X Y Z", i), m * middle), \
       for [m=0:last_node] data every ::node_first(m * middle)::node_last(m * middle) using (at_load(m, last_node + 1)):(has_other ? node_other(m * middle) : NaN) \
         with linespoints lc rgb "#525252" dt node_dash[m + 1] pt share_points[4] ps 1.0 lw 1.5 \
         title (has_other ? sprintf("other, node %d", m * middle) : "")
}
unset output
