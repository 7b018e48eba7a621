/*
 * Finds the settings file, reads the private relay flag and TLS file paths from it, registers a
 * custom format for the per-user profile, and loads or stores the machine's TCP/IP address and
 * ports. ReadProfile and WriteProfile convert between a QSettings map and profile text through
 * ReadProfileText and WriteProfileText. Each private key read opens the file again at
 * TarvoIniPath, which a process-wide override can redirect.
 */
#include "comms/comms_config.h"

#include <QDir>
#include <QIODevice>
#include <QSettings>
#include <QStandardPaths>
#include <vector>

#include "comms/profile_text.h"

namespace tarvo {
namespace {

// Always reports success, whatever ReadProfileText makes of the text; a later duplicate path
// replaces an earlier one in the map.
bool ReadProfile(QIODevice& device, QSettings::SettingsMap& map) {
  const QByteArray bytes = device.readAll();
  for (const ProfileValue& v : ReadProfileText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
    map.insert(QString::fromStdString(v.path), QString::fromStdString(v.value));
  return true;
}

bool WriteProfile(QIODevice& device, const QSettings::SettingsMap& map) {
  std::vector<ProfileValue> values;
  values.reserve(static_cast<std::size_t>(map.size()));
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QVariant& v = it.value();
    // The profile holds texts and numbers; bytes go as they are.
    std::string text;
    // Byte arrays are written as raw bytes, not converted; values with no string form are dropped
    // without notice.
    if (v.typeId() == QMetaType::QByteArray) text = v.toByteArray().toStdString();
    else if (v.canConvert<QString>()) text = v.toString().toStdString();
    else continue;
    values.push_back({it.key().toStdString(), std::move(text)});
  }
  const std::string text = WriteProfileText(values);
  // Counts as success only when every byte was written, so a short write fails the save.
  return device.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

std::string& IniOverride() {
  // An empty path means no override is set.
  static std::string path;
  return path;
}

QString PrivateValue(const char* key) {
  QSettings ini(QString::fromStdString(TarvoIniPath()), QSettings::IniFormat);
  return ini.value(QStringLiteral("PRIVATE/") + QLatin1String(key)).toString();
}

int ReadPort(QSettings& store, const QString& key) {
  bool ok = false;
  // A missing or non-numeric value yields -1, so callers can tell an unset port from a real one.
  const int v = store.value(key, -1).toInt(&ok);
  return ok ? v : -1;
}

}  // namespace

std::string TarvoIniPath() {
  // Looks in this order: the override, then INI_LOC in the system-scope settings, then Directory,
  // then the user's generic data location.
  if (!IniOverride().empty()) return IniOverride();
  QSettings machine(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Tarvo"));
  QString dir = machine.value(QStringLiteral("INI_LOC")).toString();
  if (dir.isEmpty()) dir = machine.value(QStringLiteral("Directory")).toString();
  if (dir.isEmpty()) {
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvane/Tarvo");
  }
  return QDir(dir).filePath(QStringLiteral("Tarvo.ini")).toStdString();
}

void SetTarvoIniPathForProcess(const std::string& path) { IniOverride() = path; }

bool ReadUseRelay() {
  const QString v = PrivateValue("USE-RELAY");
  // Only a value that starts with '1' turns the relay on, so "1" or "10" count, while an empty or
  // missing key does not.
  return !v.isEmpty() && v.front() == QLatin1Char('1');
}

TlsSettings ReadTlsSettings() {
  TlsSettings s;
  s.certificateFile = PrivateValue("SSL-CERTIFICATE").toStdString();
  s.trustedFile = PrivateValue("SSL-TRUSTED").toStdString();
  // Only where the passphrase of an encrypted key is kept, never the
  // passphrase itself: the settings file is no place for a secret.
  s.keyPassphraseFile = PrivateValue("SSL-KEY-PASSPHRASE-FILE").toStdString();
  return s;
}

QSettings::Format UserProfileFormat() {
  // Registered once for the process; the per-user file keeps its name.
  static const QSettings::Format format =
      QSettings::registerFormat(QStringLiteral("ini"), ReadProfile, WriteProfile, Qt::CaseSensitive);
  return format;
}

MachineCommsSettings LoadMachineCommsSettings(QSettings& store) {
  MachineCommsSettings s;
  // The section name is a string_view with no guaranteed terminator, so its length is passed
  // explicitly.
  store.beginGroup(QString::fromLatin1(kTcpIpConfigSection.data(), static_cast<int>(kTcpIpConfigSection.size())));
  s.address = store.value(QStringLiteral("Address")).toString().toStdString();
  s.port = ReadPort(store, QStringLiteral("Port"));
  s.xpnetPort = ReadPort(store, QStringLiteral("XPNET-PORT"));
  store.endGroup();
  return s;
}

void SaveMachineCommsSettings(QSettings& store, const MachineCommsSettings& s) {
  store.beginGroup(QString::fromLatin1(kTcpIpConfigSection.data(), static_cast<int>(kTcpIpConfigSection.size())));
  store.setValue(QStringLiteral("Address"), QString::fromStdString(s.address));
  store.setValue(QStringLiteral("Port"), s.port);
  store.setValue(QStringLiteral("XPNET-PORT"), s.xpnetPort);
  store.endGroup();
}

}  // namespace tarvo
