# The network: every node at its position with its id, the links within the
# transmission range (solid) and those within carrier sense only (dashed),
# and each flow's route as arrows in the flow's colour, labelled by its
# number. Both axes in metres at one scale.
# Read after figure_style.gp, in a payload directory; reads network.csv, which
# the program writes with the places of the labels, and writes
# fig/network.svg and fig/network.png.

net = "network.csv"
net_kind(kind) = strcol("kind") eq kind
# The style's ranges are those of the load axis: stats here read every row.
set autoscale xy

stats net using (net_kind("flow") ? column("flow") : NaN) nooutput
net_flows = int(STATS_max) + 1
array net_src[net_flows]
array net_dst[net_flows]
array net_hops[net_flows]
stats net using (net_kind("flow") ? (k = int(column("flow")) + 1, net_src[k] = int(column("src")), \
                                     net_dst[k] = int(column("dst")), net_hops[k] = int(column("hops")), 0) : NaN) nooutput
net_keyed = 12  # flows named in the key; the rest only by their numbers
net_flow_name(k) = sprintf("flow %d: %d → %d (%d hop%s)", k, net_src[k + 1], net_dst[k + 1], net_hops[k + 1], net_hops[k + 1] == 1 ? "" : "s")
net_key_title(k) = k < net_keyed ? net_flow_name(k) : (k == net_keyed ? sprintf("(%d more flows)", net_flows - net_keyed) : "")
stats net using (net_kind("node") ? column("node") : NaN) nooutput
net_nodes = int(STATS_max) + 1
stats net using (net_kind("link") ? column("sense_only") : NaN) nooutput
net_sense_only_title = STATS_max > 0 ? "carrier sense only" : ""


# The frame holds every node and every label with a margin, and is never
# flatter than a quarter of its width (a line of pairs is a strip), so that
# the key and the title keep their room.
stats net using (net_kind("node") ? column("x_m") : NaN) nooutput
x_lo = STATS_min
x_hi = STATS_max
stats net using (net_kind("node") ? column("label_x_m") : NaN) nooutput
x_lo = min(x_lo, STATS_min)
x_hi = max(x_hi, STATS_max)
stats net using (net_kind("node") ? column("y_m") : NaN) nooutput
y_lo = STATS_min
y_hi = STATS_max
stats net using (net_kind("node") ? column("label_y_m") : NaN) nooutput
y_lo = min(y_lo, STATS_min)
y_hi = max(y_hi, STATS_max)
# Flow numbers stand beside their arrows (every flow has one), inside the
# frame too.
stats net using (net_kind("hop") ? column("label_x_m") : NaN) nooutput
x_lo = min(x_lo, STATS_min)
x_hi = max(x_hi, STATS_max)
stats net using (net_kind("hop") ? column("label_y_m") : NaN) nooutput
y_lo = min(y_lo, STATS_min)
y_hi = max(y_hi, STATS_max)
net_width = max(x_hi - x_lo, 1)
net_height = max(y_hi - y_lo, 0.25 * net_width)
net_margin = 0.06 * max(net_width, net_height)
net_cx = (x_lo + x_hi) / 2
net_cy = (y_lo + y_hi) / 2
set xrange [net_cx - net_width / 2 - net_margin:net_cx + net_width / 2 + net_margin]
set yrange [net_cy - net_height / 2 - net_margin:net_cy + net_height / 2 + net_margin]
set size ratio -1
set xlabel "x (m)"
set ylabel "y (m)"
unset grid

net_title = "Network and routes" . (net_flows > net_keyed ? sprintf(" (the key names the first %d of %d flows)", net_keyed, net_flows) : "")
set title titled(net_title)

# Links grey and under everything; a carrier-sense-only link dashed.
set linetype 102 lc rgb "#9a9a9a" dt 1 lw 1
set linetype 103 lc rgb "#c4c4c4" dt 2 lw 1
in_range(v) = net_kind("link") && column("sense_only") == 0 ? v : NaN
sense_only(v) = net_kind("link") && column("sense_only") == 1 ? v : NaN
on_flow(k, v) = net_kind("hop") && column("flow") == k ? v : NaN
flow_number(k) = net_kind("hop") && column("flow") == k && column("label_x_m") == column("label_x_m") ? column("label_x_m") : NaN

# The height follows the network's shape (the plot is about 540 pixels
# wide beside the key, 840 for a network of many nodes), and leaves room for
# the key.
figure_width = net_nodes > 24 ? 1160 : 860
net_plot_width = figure_width - 320
net_plot_height = net_plot_width * (net_height + 2 * net_margin) / (net_width + 2 * net_margin)
net_figure_height = int(max(140 + 19 * (min(net_flows, net_keyed + 1) + 2), min(1000, 150 + net_plot_height)))

do for [format in "svg png"] {
  eval (format eq "svg" ? svg_terminal("network", net_figure_height) : png_terminal("network", net_figure_height))
  plot net using (in_range(column("x_m"))):"y_m":(column("to_x_m") - column("x_m")):(column("to_y_m") - column("y_m")) \
         with vectors nohead lt 102 title sprintf("within range (%s m)", range_text), \
       net using (sense_only(column("x_m"))):"y_m":(column("to_x_m") - column("x_m")):(column("to_y_m") - column("y_m")) \
         with vectors nohead lt 103 title net_sense_only_title, \
       for [k=0:net_flows-1] net using (on_flow(k, column("x_m"))):"y_m":(column("to_x_m") - column("x_m")):(column("to_y_m") - column("y_m")) \
         with vectors head filled size screen 0.012, 20 lw 1.8 lc rgb word(series_colours, k % 8 + 1) dt solid title net_key_title(k), \
       for [k=0:net_flows-1] net using (flow_number(k)):"label_y_m":(sprintf("%d", k)) \
         with labels center textcolor rgb word(series_colours, k % 8 + 1) font ",10" notitle, \
       net using (net_kind("node") ? column("x_m") : NaN):"y_m" with points pt 7 ps 1.2 lc rgb "black" notitle, \
       net using (net_kind("node") ? column("label_x_m") : NaN):"label_y_m":(sprintf("%d", int(column("node")))) \
         with labels center font ",11" notitle
}
unset output
