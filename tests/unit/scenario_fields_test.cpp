// The field table of the scenario: the options made from it, in its order,
// and its values as the files spell them.
#include "model/scenario_fields.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "output/exports/figure_drawing.h"
#include "output/exports/figure_settings.h"

namespace quorlen {
namespace {

// The scenario options follow the table (the order a study's cases vary
// them in), each a study list with the field's values; --topology, whose
// values are files, comes last.
TEST(ScenarioFieldsTest, TheScenarioOptionsAreTheTablesRowsInItsOrder) {
  std::vector<std::string> listed;
  for (const OptionRow& row : OptionRows()) {
    if (IsStudied(row)) listed.push_back(row.name);
  }
  std::vector<std::string> fields;
  for (const ScenarioField& f : kScenarioFields) fields.push_back(f.option);
  fields.push_back("topology");
  EXPECT_EQ(listed, fields);
  for (const ScenarioField& f : kScenarioFields) {
    SCOPED_TRACE(f.option);
    const OptionRow* row = FindOption(f.option);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(FieldOf(*row), &f);  // its study list is the field's
    std::string error;
    int64_t value = 0;
    // The field's bounds are the option's.
    if (f.allowed.empty() && f.choices.empty()) {
      EXPECT_TRUE(ParseValue(*row, std::to_string(f.hi), value, error));
      EXPECT_FALSE(ParseValue(*row, std::to_string(f.hi + 1), value, error));
      EXPECT_FALSE(ParseValue(*row, std::to_string(f.lo - 1), value, error));
    }
    RunConfig c;
    row->set(c, f.get(SweepSettings{}));
    EXPECT_EQ(row->get(c), f.get(SweepSettings{}));
  }
}

TEST(ScenarioFieldsTest, ValuesAsTheFilesSpellThem) {
  const ScenarioField& flows = Field(ScenarioFieldId::FLOWS);
  const ScenarioField& rate = Field(ScenarioFieldId::DATA_RATE);
  int64_t value = -1;
  EXPECT_EQ(FieldValueText(flows, 1), "both");
  EXPECT_TRUE(ParseFieldValue(flows, "both", value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(ParseFieldValue(flows, "1", value));
  EXPECT_TRUE(ParseFieldValue(rate, "24", value));
  EXPECT_EQ(value, 24);
  for (const char* bad : {"", "-6", "+6", "6 ", "6x"}) {
    EXPECT_FALSE(ParseFieldValue(rate, bad, value)) << bad;
  }
  EXPECT_TRUE(IsFieldValue(rate, 54));
  EXPECT_FALSE(IsFieldValue(rate, 11));
  EXPECT_FALSE(IsFieldValue(flows, 2));
  SweepSettings s;
  EXPECT_TRUE(ScenarioValuesArePossible(s));
  s.retry_limit = 32;
  EXPECT_FALSE(ScenarioValuesArePossible(s));
}

// The subtitle's settings, which the run gives its figure scripts, are the
// ones figure_style.gp holds for drawing the figures without the run.
TEST(ScenarioFieldsTest, TheFiguresSettingsAreTheOnesTheStyleHolds) {
  const std::string made = FigureSettingsScript();
  EXPECT_NE(made.find("setting_labels = \"pairs pair-distance partner-distance range "
                      "interference-range flows cw-min cw-max retry-limit data-rate "
                      "rts-threshold rng\"\n"),
            std::string::npos)
      << made;
  const std::string style = FindPlotScript("figure_style.gp").text;
  std::istringstream lines(made);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_NE(style.find("\n" + line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(count, 4);
}

}  // namespace
}  // namespace quorlen
