# Writes a header with the text of every plot script as a raw string literal.
# Called as: cmake -DOUTPUT=<header> -DSCRIPTS=<a.gp|b.gp|...> -P embed_plot_scripts.cmake
# (the list separator is | so that the list survives the command line).
string(REPLACE "|" ";" SCRIPTS "${SCRIPTS}")
set(delimiter "quorlen_gp")
set(body "")
foreach(script IN LISTS SCRIPTS)
  file(READ "${script}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} contains the raw-string delimiter )${delimiter}\"")
  endif()
  get_filename_component(name "${script}" NAME)
  string(APPEND body "    {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from plot/*.gp by cmake/embed_plot_scripts.cmake; do not edit.\n"
  "#pragma once\n\n"
  "#include \"output/exports/figure_drawing.h\"\n\n"
  "namespace quorlen {\n\n"
  "inline constexpr PlotScript kPlotScripts[] = {\n${body}};\n\n"
  "}  // namespace quorlen\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
