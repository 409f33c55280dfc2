// The settings of the scenario, each described once: its option, its key in
// a point file, its column in summary.csv, its values and where it lives in
// SweepSettings. The command line's options and their study lists, the
// checks of a point file read from elsewhere, the point file's identity, the
// settings columns and the settings the figures' subtitles name are all made
// from this table; the orders that stored files fix are permutations of it,
// checked where they are written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/sweep_settings.h"

namespace quorlen {

// The fields in the order of the documentation, which is the order in which
// a study's cases vary them.
enum class ScenarioFieldId {
  RTS_THRESHOLD,
  PAIRS,
  PAIR_DISTANCE,
  PARTNER_DISTANCE,
  RANGE,
  INTERFERENCE_RANGE,
  FLOWS,
  CW_MIN,
  CW_MAX,
  RETRY_LIMIT,
  DATA_RATE,
};
constexpr size_t kScenarioFieldCount = 11;

struct ScenarioField {
  ScenarioFieldId id;
  const char* option;     // without the leading "--"
  const char* key;        // in a point file
  const char* column;     // in summary.csv
  const char* unit = "";  // of its values as the figures name them: "m", or none
  // The values: a whole number in [lo, hi], one of `allowed` if it lists
  // any, or the index of one of `choices`.
  int64_t lo = 0;
  int64_t hi = 0;
  std::span<const int32_t> allowed = {};
  std::span<const char* const> choices = {};
  bool line_only = false;  // describes the line of pairs, which a topology replaces
  int64_t (*get)(const SweepSettings&) = nullptr;
  void (*set)(SweepSettings&, int64_t) = nullptr;
};

namespace scenario_fields_detail {

template <auto member>
constexpr int64_t Get(const SweepSettings& s) {
  return static_cast<int64_t>(s.*member);
}
template <auto member>
constexpr void Set(SweepSettings& s, int64_t value) {
  s.*member = static_cast<std::remove_reference_t<decltype(s.*member)>>(value);
}

// The field of SweepSettings::*member, a whole number from lo to hi.
template <auto member>
constexpr ScenarioField Number(ScenarioFieldId id, const char* option, const char* key,
                               const char* column, int64_t lo, int64_t hi) {
  return {.id = id,
          .option = option,
          .key = key,
          .column = column,
          .lo = lo,
          .hi = hi,
          .get = Get<member>,
          .set = Set<member>};
}
constexpr ScenarioField InUnit(ScenarioField f, const char* unit) {
  f.unit = unit;
  return f;
}
constexpr ScenarioField OfTheLine(ScenarioField f) {
  f.line_only = true;
  return f;
}
constexpr ScenarioField Allowing(ScenarioField f, std::span<const int32_t> allowed) {
  f.allowed = allowed;
  return f;
}
constexpr ScenarioField Choosing(ScenarioField f, std::span<const char* const> choices) {
  f.choices = choices;
  f.hi = static_cast<int64_t>(choices.size()) - 1;
  return f;
}

using S = SweepSettings;
using Id = ScenarioFieldId;

inline constexpr ScenarioField kTable[] = {
    Number<&S::rts_threshold>(Id::RTS_THRESHOLD, "rts-threshold", "rts_threshold", "rts_threshold",
                              0, DEFAULT_RTS_THRESHOLD),
    OfTheLine(Number<&S::pairs>(Id::PAIRS, "pairs", "pairs", "pairs", MIN_PAIRS, MAX_PAIRS)),
    OfTheLine(InUnit(Number<&S::pair_distance>(Id::PAIR_DISTANCE, "pair-distance", "pair_distance",
                                               "pair_distance_m", MIN_DISTANCE, MAX_DISTANCE),
                     "m")),
    OfTheLine(InUnit(
        Number<&S::partner_distance>(Id::PARTNER_DISTANCE, "partner-distance", "partner_distance",
                                     "partner_distance_m", MIN_DISTANCE, MAX_DISTANCE),
        "m")),
    InUnit(Number<&S::range>(Id::RANGE, "range", "range", "range_m", MIN_DISTANCE, MAX_DISTANCE),
           "m"),
    InUnit(Number<&S::interference_range>(Id::INTERFERENCE_RANGE, "interference-range",
                                          "interference_range", "interference_range_m",
                                          MIN_DISTANCE, MAX_DISTANCE),
           "m"),
    OfTheLine(
        Choosing(Number<&S::flows>(Id::FLOWS, "flows", "flows", "flows", 0, 0), kFlowPatternNames)),
    Number<&S::cw_min>(Id::CW_MIN, "cw-min", "cw_min", "cw_min", MIN_CW, MAX_CW),
    Number<&S::cw_max>(Id::CW_MAX, "cw-max", "cw_max", "cw_max", MIN_CW, MAX_CW),
    Number<&S::retry_limit>(Id::RETRY_LIMIT, "retry-limit", "retry_limit", "retry_limit", 0,
                            MAX_RETRY_LIMIT),
    InUnit(Allowing(Number<&S::data_rate>(Id::DATA_RATE, "data-rate", "data_rate", "data_rate_mbps",
                                          0, 0),
                    kDataRates),
           "Mbit/s"),
};

}  // namespace scenario_fields_detail

inline constexpr const auto& kScenarioFields = scenario_fields_detail::kTable;
static_assert(std::size(kScenarioFields) == kScenarioFieldCount);

constexpr const ScenarioField& Field(ScenarioFieldId id) {
  return kScenarioFields[static_cast<size_t>(id)];
}

// Every field stands at its own index, so that Field() finds it.
constexpr bool FieldsAreInIdOrder() {
  for (size_t k = 0; k < kScenarioFieldCount; ++k) {
    if (static_cast<size_t>(kScenarioFields[k].id) != k) return false;
  }
  return true;
}
static_assert(FieldsAreInIdOrder());

// Whether `order` names every field once: an order that a stored file fixes.
template <size_t N>
constexpr bool IsFieldPermutation(const ScenarioFieldId (&order)[N]) {
  if (N != kScenarioFieldCount) return false;
  std::array<bool, kScenarioFieldCount> seen{};
  for (const ScenarioFieldId id : order) {
    if (seen[static_cast<size_t>(id)]) return false;
    seen[static_cast<size_t>(id)] = true;
  }
  return true;
}

// Whether `value` is one of the field's values.
constexpr bool IsFieldValue(const ScenarioField& f, int64_t value) {
  if (!f.allowed.empty()) {
    for (const int32_t v : f.allowed) {
      if (v == value) return true;
    }
    return false;
  }
  if (!f.choices.empty()) return value >= 0 && value < static_cast<int64_t>(f.choices.size());
  return value >= f.lo && value <= f.hi;
}

// A value as the command line and the files spell it: "30", "both".
std::string FieldValueText(const ScenarioField& f, int64_t value);

// The value `text` spells, as FieldValueText writes it: a choice's name, or
// a whole number without sign or blanks. The value's range is not checked.
bool ParseFieldValue(const ScenarioField& f, std::string_view text, int64_t& value);

}  // namespace quorlen
