#include "output/exports/figure_settings.h"

#include "model/scenario_fields.h"
#include "model/sweep_settings.h"
#include "output/exports/summary_csv.h"

namespace quorlen {

namespace {

// The stream is no setting of the scenario, but summary.csv has its column
// and the subtitle names it when it is not the default generator.
constexpr char kStreamColumn[] = "rng";
constexpr char kDefaultStream[] = "ran1";

std::string Line(const char* name, const std::string& words) {
  return std::string(name) + " = \"" + words + "\"\n";
}

}  // namespace

std::string FigureSettingsScript() {
  std::string columns;
  std::string labels;
  std::string units;
  std::string defaults;
  const SweepSettings default_settings;
  for (const ScenarioFieldId id : kSummaryFieldOrder) {
    const ScenarioField& f = Field(id);
    columns += std::string(f.column) + ' ';
    labels += std::string(f.option) + ' ';
    units += std::string(*f.unit == '\0' ? "-" : f.unit) + ' ';
    defaults += FieldValueText(f, f.get(default_settings)) + ' ';
  }
  return Line("setting_columns", columns + kStreamColumn) +
         Line("setting_labels", labels + kStreamColumn) + Line("setting_units", units + "-") +
         Line("setting_defaults", defaults + kDefaultStream);
}

}  // namespace quorlen
