// Reading back the comma-separated tables: rows as maps from column name to
// cell text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "output_test_support.h"

namespace quorlen::testing_support {

using CsvRow = std::map<std::string, std::string>;

inline std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> cells;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type comma = line.find(',', start);
    cells.push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return cells;
    start = comma + 1;
  }
}

// Every row must have exactly the cells of the header.
inline std::vector<CsvRow> ParseCsv(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<CsvRow> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> header = SplitCsvLine(lines[0]);
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> cells = SplitCsvLine(lines[k]);
    EXPECT_EQ(cells.size(), header.size()) << "line " << k + 1 << ": " << lines[k];
    CsvRow row;
    for (size_t c = 0; c < header.size() && c < cells.size(); ++c) row[header[c]] = cells[c];
    rows.push_back(row);
  }
  return rows;
}

// The rows whose cells include every pair of `match`.
inline std::vector<CsvRow> Select(const std::vector<CsvRow>& rows, const CsvRow& match) {
  std::vector<CsvRow> selected;
  for (const CsvRow& row : rows) {
    bool all = true;
    for (const auto& [name, value] : match) {
      const auto cell = row.find(name);
      all = all && cell != row.end() && cell->second == value;
    }
    if (all) selected.push_back(row);
  }
  return selected;
}

}  // namespace quorlen::testing_support
