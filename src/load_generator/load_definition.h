// The load definition of the load generator and its ".mtf" document.
//
// A ".mtf" document is the load definition written field after field: the
// version text "MultiTarvo Version 1.0" first (not looked at when reading),
// then DocumentPath, HostAddress, HostPort, StationCount, ResponseDelayMs,
// RetrySec, ShareDocument, RunScript and ScriptName. Texts carry a length
// prefix (one byte below 255; else 255 and a 16-bit length below 65534; else
// 255, the 16-bit value 65535 and a 32-bit length), numbers and flags are
// 4-byte little-endian integers. Texts are bytes and are never converted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace tarvo {

// What the load window shows and a ".mtf" document holds.
struct LoadDefinition {
  std::string documentPath;          // DocumentPath: "Tarvo Document"
  std::string scriptName;            // ScriptName: "Script Name"
  std::string hostAddress;           // HostAddress: "Host IP Address"
  std::int32_t hostPort = 4209;      // HostPort: "Host Port #"
  std::int32_t stationCount = 1;     // StationCount: "Number Of Stations", 1 to 10000
  std::int32_t responseDelayMs = 0;  // ResponseDelayMs: "Response Delay" (ms.)
  std::int32_t retrySec = 0;         // RetrySec: "Retry" (Sec.)
  bool shareDocument = false;        // ShareDocument: "Share Document"
  bool runScript = false;            // RunScript: "Run Script"

  friend bool operator==(const LoadDefinition&, const LoadDefinition&) = default;
};

inline constexpr std::string_view kMtfVersionText = "MultiTarvo Version 1.0";
inline constexpr std::string_view kMtfOpenFailedText = "Failed to open Document";

inline constexpr std::int32_t kMinStationCount = 1;
inline constexpr std::int32_t kMaxStationCount = 10000;
inline constexpr std::string_view kStationCountRangeText =
    "Number Of Stations must be between 1 and 10000";

// The definition in a ".mtf" document's bytes. Fails with
// kMtfOpenFailedText when the bytes end before the last field or a text's
// length runs past them. Bytes after the last field are ignored. Values are
// taken as written, a StationCount out of range included: like a typed one,
// it is refused by CheckStationCount when the load starts.
[[nodiscard]] Result<LoadDefinition> ReadMtf(std::string_view bytes);

// The ".mtf" document's bytes of `def`.
[[nodiscard]] std::string WriteMtf(const LoadDefinition& def);

// ReadMtf of a file's bytes; a file that cannot be read fails with the
// reason.
[[nodiscard]] Result<LoadDefinition> LoadMtfFile(const std::filesystem::path& path);

// Writes the document to a temporary file beside `path` and renames it over
// `path`, so that a failed save leaves the old file as it was.
[[nodiscard]] Status SaveMtfFile(const std::filesystem::path& path, const LoadDefinition& def);

// "Start" is enabled when a simulation document and a host address are given,
// the port is not 0 and the load is not running.
[[nodiscard]] bool CanStart(const LoadDefinition& def, bool running);

// "Number Of Stations" as typed: the value when it is 1 to 10000, else a
// failure with kStationCountRangeText (the value is not taken).
[[nodiscard]] Result<std::int32_t> CheckStationCount(long long value);

}  // namespace tarvo
