/*
 * Reads machine-wide INI settings for the install directory and a "Keyf" value, and deletes
 * leftover temporary audit files. RecentFiles keeps a most-recent-first list of paths, capped at
 * kMax. That list is saved to and loaded from the "Recent File List" group of a caller-supplied
 * QSettings.
 */
#include "workbench/workbench_settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <system_error>

#include "utils/text.h"

namespace tarvo {
namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::filesystem::path InstallDirectory() {
  QSettings machine(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Tarvo"));
  const QString dir = machine.value(QStringLiteral("Directory")).toString();
  // A missing or empty "Directory" falls back to a fixed subfolder of the generic data location.
  if (!dir.isEmpty()) return std::filesystem::path(dir.toStdString());
  return std::filesystem::path(
      (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvane/Tarvo"))
          .toStdString());
}

std::optional<std::string> MachineKeyf() {
  QSettings machine(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Tarvo"));
  const QVariant v = machine.value(QStringLiteral("Keyf"));
  // Only a missing key gives nullopt; a key that is present but empty gives an empty string.
  if (!v.isValid()) return std::nullopt;
  return v.toString().toStdString();
}

std::size_t RemoveTemporaryAuditCopies(const std::filesystem::path& installDir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(installDir / "Audits", ec);
  // A missing or unreadable Audits folder counts as nothing removed.
  if (ec) return 0;
  std::size_t removed = 0;
  for (const auto& entry : it) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    // Example: "~a1.aud" and "~X.eaud" are deleted; "a1.aud" and "~a1.txt" are kept.
    if (name.empty() || name.front() != '~') continue;
    const std::string upper = ToUpperAscii(name);
    if (!EndsWith(upper, ".AUD") && !EndsWith(upper, ".EAUD")) continue;
    // A failed delete sets ec, returns false and is neither counted nor reported.
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

RecentFiles::RecentFiles(std::vector<std::string> paths) {
  // Walked backwards because Add puts each path at the front, so the given order is kept. A
  // repeated path keeps its earliest place: {a,b,a} becomes [a,b]. Empty paths are dropped.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it)
    if (!it->empty()) Add(*it);
}

void RecentFiles::Add(const std::string& path) {
  // Removing first moves an existing path to the front instead of listing it twice; past kMax the
  // oldest is dropped.
  Remove(path);
  paths_.insert(paths_.begin(), path);
  if (paths_.size() > kMax) paths_.resize(kMax);
}

void RecentFiles::Remove(const std::string& path) { std::erase(paths_, path); }

RecentFiles RecentFiles::Load(QSettings& store) {
  std::vector<std::string> paths;
  store.beginGroup(QStringLiteral("Recent File List"));
  for (std::size_t i = 1; i <= kMax; ++i) {
    const QString v = store.value(QStringLiteral("File%1").arg(i)).toString();
    if (!v.isEmpty()) paths.push_back(v.toStdString());
  }
  store.endGroup();
  return RecentFiles(std::move(paths));
}

void RecentFiles::Save(QSettings& store) const {
  store.beginGroup(QStringLiteral("Recent File List"));
  // An empty key inside the group clears the whole group, so if eight paths were saved earlier and
  // three now, File4 to File8 go.
  store.remove(QString());
  for (std::size_t i = 0; i < paths_.size(); ++i)
    store.setValue(QStringLiteral("File%1").arg(i + 1), QString::fromStdString(paths_[i]));
  store.endGroup();
}

}  // namespace tarvo
