// What the workbench keeps between runs and finds on the machine: the install
// directory (with its Audits folder), the temporary audit copies left there
// by earlier runs, and the list of recently opened documents.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace tarvo {

// The machine-wide "Directory" setting, else $XDG_DATA_HOME/Korvane/Tarvo.
[[nodiscard]] std::filesystem::path InstallDirectory();

// The machine-wide "Keyf" value, nullopt when it cannot be read.
[[nodiscard]] std::optional<std::string> MachineKeyf();

// Deletes the temporary audit copies of earlier runs from installDir/Audits:
// files named "~*" whose upper-cased name ends in ".AUD" or ".EAUD".
// Failures are ignored; returns how many were deleted.
std::size_t RemoveTemporaryAuditCopies(const std::filesystem::path& installDir);

// The recently opened documents, most recent first, at most kMax, each once.
class RecentFiles {
 public:
  static constexpr std::size_t kMax = 8;
  RecentFiles() = default;
  explicit RecentFiles(std::vector<std::string> paths);

  void Add(const std::string& path);
  void Remove(const std::string& path);
  [[nodiscard]] const std::vector<std::string>& paths() const noexcept { return paths_; }

  // The per-user list ("Recent File List", "File1".."File8").
  static RecentFiles Load(QSettings& store);
  void Save(QSettings& store) const;

 private:
  std::vector<std::string> paths_;
};

}  // namespace tarvo
