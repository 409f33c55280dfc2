/*
 * Checks, spells and parses setting values through the field table, where a choice is a name in
 * text and an index in the settings.
 */
#include "model/scenario_fields.h"

#include <charconv>

namespace quorlen {

bool ScenarioValuesArePossible(const SweepSettings& s) {
  for (const ScenarioField& f : kScenarioFields) {
    if (!IsFieldValue(f, f.get(s))) return false;
  }
  return true;
}

std::string FieldValueText(const ScenarioField& f, int64_t value) {
  // The index is not checked here; value must already satisfy IsFieldValue.
  if (!f.choices.empty()) return f.choices[static_cast<size_t>(value)];
  return std::to_string(value);
}

bool ParseFieldValue(const ScenarioField& f, std::string_view text, int64_t& value) {
  if (!f.choices.empty()) {
    for (size_t k = 0; k < f.choices.size(); ++k) {
      if (text == f.choices[k]) {
        value = static_cast<int64_t>(k);
        return true;
      }
    }
    return false;
  }
  // from_chars alone would accept a minus sign.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Overflow fails through ec, and "30x" because ptr stops at the x.
  return ec == std::errc() && ptr == end;
}

}  // namespace quorlen
