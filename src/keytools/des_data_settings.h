// The per-user settings section "DESDATA" that the DES dialog reads when it
// opens (and never writes). The workbench reads it through QSettings; the
// core sees only this interface. The sample values the dialog starts with
// are settings defaults, not part of the dialog's rules.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

class DesDataSettings {
 public:
  virtual ~DesDataSettings() = default;
  // nullopt when the section has no such value.
  virtual std::optional<std::string> String(std::string_view name) const = 0;
  virtual std::optional<int> Integer(std::string_view name) const = 0;
};

// Settings held in memory (tests, headless runs, and the defaults below).
class MemoryDesDataSettings final : public DesDataSettings {
 public:
  MemoryDesDataSettings() = default;
  MemoryDesDataSettings(std::map<std::string, std::string, std::less<>> strings,
                        std::map<std::string, int, std::less<>> integers)
      : strings_(std::move(strings)), integers_(std::move(integers)) {}
  std::optional<std::string> String(std::string_view name) const override;
  std::optional<int> Integer(std::string_view name) const override;
  void SetString(std::string_view name, std::string value) { strings_[std::string(name)] = std::move(value); }
  void SetInteger(std::string_view name, int value) { integers_[std::string(name)] = value; }

 private:
  std::map<std::string, std::string, std::less<>> strings_;
  std::map<std::string, int, std::less<>> integers_;
};

// The sample values used where "DESDATA" holds none.
const DesDataSettings& DesDataDefaults();

// Every value the dialog starts with.
struct DesData {
  std::string DesKey1, DesKey2, DesKey3;
  std::string DesPan, DesPanPad, DesPin, DesPinPad, DesPinBlock;
  std::string DesPBHEX, DesPBDEC, DesPBATM;
  int DesKeyCount = 0;   // 0 single, 1 double length, 2 triple length
  int DesPBType = 0;     // 0 "DES Algo.", 1 "ANSI PIN Block"
  int DesPanFormat = 0;  // index in the PAN selection list
};

// Reads the section, taking each missing value from defaults.
DesData ReadDesData(const DesDataSettings& profile, const DesDataSettings& defaults = DesDataDefaults());

}  // namespace tarvo
