# A topology's collision probability per frame on every link that carried
# DATA (the frames its sender put on the air that collided at the receiver,
# each counted once, per frame sent; collisions per DATA frame for a summary
# written before that column existed) against the offered load per flow,
# with 95 % confidence error bars when the run had several trials; with more
# than max_series links, the ones with the highest values, as the title says.
# Read after figure_style.gp, in the payload directory of a topology run;
# writes fig/collision.svg and fig/collision.png.
if (!has("topology")) { exit }
col_stem = has("collision_prob_per_frame_mean") ? "collision_prob_per_frame" : "collision_prob"

# The links in the order of their rows, which follow each other link by link:
# link l (from 1) runs from lsrc[l] to ldst[l] on the rows lfirst[l] to
# llast[l], its highest value ltop[l].
most_links = nodes * (nodes - 1)
array lsrc[most_links]
array ldst[most_links]
array lfirst[most_links]
array llast[most_links]
array ltop[most_links]
array lrank[most_links]
array lbar[most_links]  # the highest top of its error bars
links = 0
previous = -1
stats data using (strcol("kind") eq "link" ? \
                    (id = column("src") * nodes + column("dst"), \
                     id != previous ? (links = links + 1, lsrc[links] = int(column("src")), ldst[links] = int(column("dst")), \
                                       lfirst[links] = $0, ltop[links] = -1e300, lbar[links] = 0, previous = id) : 0, \
                     llast[links] = $0, ltop[links] = max(ltop[links], finite(column(col_stem . "_mean"))), \
                     lbar[links] = max(lbar[links], finite(column(col_stem . "_mean")) + finite(column(col_stem . "_ci95_halfwidth"))), 0) : 0) nooutput
links_limited = links > max_series
shown_links = links_limited ? max_series : links
# lrank[l]: the place of link l among the shown ones (0: not shown), by its
# highest value, then by its order.
do for [l = 1:links] { lrank[l] = links_limited ? 0 : l }
if (links_limited) {
  do for [n = 1:max_series] {
    best = 0
    do for [l = 1:links] { if (lrank[l] == 0 && (best == 0 || ltop[l] > ltop[max(best, 1)])) { best = l } }
    lrank[best] = n
  }
}
on_link(l) = lrank[l] > 0 && strcol("kind") eq "link" && column("src") == lsrc[l] && column("dst") == ldst[l]
mean(l) = on_link(l) ? column(col_stem . "_mean") : NaN
half(l) = on_link(l) ? column(col_stem . "_ci95_halfwidth") : NaN
link_title(l) = lrank[l] > 0 ? sprintf("%d → %d", lsrc[l], ldst[l]) : ""
links_note = links_limited ? sprintf(" (the %d of %d links with the most)", max_series, links) : ""

# The range holds the links shown.
top = 0
do for [l = 1:links] { if (lrank[l] > 0) { top = max(top, lbar[l]) } }
set yrange [0:(top > 0 ? 1.05 * top : 0.01)]
set title titled("Collisions on each link that carried DATA" . links_note)
set ylabel (col_stem eq "collision_prob" ? "collisions at the receiver per DATA frame sent" : \
            "collision probability per frame sent (DATA, RTS)")

# A run so short or so light that no link carried DATA draws an empty frame
# that says so.
if (links == 0) { set label 1 "no link carried DATA at any load" at graph 0.5, 0.5 center }

do for [format in "svg png"] {
  eval (format eq "svg" ? to_svg("collision", shown_links) : to_png("collision", shown_links))
  if (links == 0) {
    plot data using "load_mbps":(NaN) notitle
  } else { if (trials > 1) {
    plot for [l=1:links] data every ::lfirst[l]::llast[l] using (at_load(lrank[l] - 1, shown_links)):(mean(l)):(half(l)) \
           with yerrorbars lt (lrank[l] > 0 ? lrank[l] : 1) dt solid lw 1 ps 0 notitle, \
         for [l=1:links] data every ::lfirst[l]::llast[l] using (at_load(lrank[l] - 1, shown_links)):(mean(l)) \
           with linespoints lt (lrank[l] > 0 ? lrank[l] : 1) title link_title(l)
  } else {
    plot for [l=1:links] data every ::lfirst[l]::llast[l] using (at_load(lrank[l] - 1, shown_links)):(mean(l)) \
           with linespoints lt (lrank[l] > 0 ? lrank[l] : 1) title link_title(l)
  } }
}
unset output
