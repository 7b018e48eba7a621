#include "comms/comms_config.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace tarvo {
namespace {

std::string& IniOverride() {
  static std::string path;
  return path;
}

QString PrivateValue(const char* key) {
  QSettings ini(QString::fromStdString(TarvoIniPath()), QSettings::IniFormat);
  return ini.value(QStringLiteral("PRIVATE/") + QLatin1String(key)).toString();
}

int ReadPort(QSettings& store, const QString& key) {
  bool ok = false;
  const int v = store.value(key, -1).toInt(&ok);
  return ok ? v : -1;
}

}  // namespace

std::string TarvoIniPath() {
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

MachineCommsSettings LoadMachineCommsSettings(QSettings& store) {
  MachineCommsSettings s;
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
