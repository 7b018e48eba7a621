/*
 * Answers name lookups from two in-memory maps and builds the dialog's starting values: each of
 * eleven strings and three integers is taken from the profile, else from a fixed sample set, else
 * empty or 0.
 */
#include "keytools/des_data_settings.h"

namespace tarvo {

std::optional<std::string> MemoryDesDataSettings::String(std::string_view name) const {
  // The maps use std::less<>, so a string_view key is compared directly without building a
  // std::string.
  const auto it = strings_.find(name);
  if (it == strings_.end()) return std::nullopt;
  return it->second;
}

std::optional<int> MemoryDesDataSettings::Integer(std::string_view name) const {
  const auto it = integers_.find(name);
  if (it == integers_.end()) return std::nullopt;
  return it->second;
}

// Built once on first call and kept for the program's life, so the returned reference never
// dangles.
const DesDataSettings& DesDataDefaults() {
  // Sample test values only: a well-known test key pair, the sample PIN 1234
  // padded with F, and that block encrypted under the first key in its three
  // display forms.
  static const MemoryDesDataSettings defaults(
      {
          {"DesKey1", "0123456789ABCDEF"},
          {"DesKey2", "FEDCBA9876543210"},
          {"DesKey3", "0123456789ABCDEF"},
          {"DesPan", "1234567890123456"},
          {"DesPanPad", "F"},
          {"DesPin", "1234"},
          {"DesPinPad", "F"},
          {"DesPinBlock", "1234FFFFFFFFFFFF"},
          {"DesPBHEX", "2580D0D6B489DD1B"},
          {"DesPBDEC", "037128208214180137221027"},
          {"DesPBATM", "2580=0=6;489==1;"},
      },
      {
          {"DesKeyCount", 0},
          {"DesPBType", 0},
          {"DesPanFormat", 0},
      });
  return defaults;
}

DesData ReadDesData(const DesDataSettings& profile, const DesDataSettings& defaults) {
  // Profile first, then defaults, then an empty string: a profile lacking DesPin, with defaults
  // holding it, gives the defaults' value.
  auto str = [&](std::string_view name) {
    if (auto v = profile.String(name)) return *v;
    return defaults.String(name).value_or(std::string());
  };
  // Same order for integers, ending at 0 when neither source has the name.
  auto num = [&](std::string_view name) {
    if (auto v = profile.Integer(name)) return *v;
    return defaults.Integer(name).value_or(0);
  };
  DesData d;
  d.DesKey1 = str("DesKey1");
  d.DesKey2 = str("DesKey2");
  d.DesKey3 = str("DesKey3");
  d.DesPan = str("DesPan");
  d.DesPanPad = str("DesPanPad");
  d.DesPin = str("DesPin");
  d.DesPinPad = str("DesPinPad");
  d.DesPinBlock = str("DesPinBlock");
  d.DesPBHEX = str("DesPBHEX");
  d.DesPBDEC = str("DesPBDEC");
  d.DesPBATM = str("DesPBATM");
  d.DesKeyCount = num("DesKeyCount");
  d.DesPBType = num("DesPBType");
  d.DesPanFormat = num("DesPanFormat");
  return d;
}

}  // namespace tarvo
