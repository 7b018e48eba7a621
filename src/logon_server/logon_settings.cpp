/*
 * Reads the logon server's two settings (the logon key's hex text and a preset user ID per router)
 * and wraps them as the callbacks LogonServer takes. The readers take any QSettings.
 * ProductLogonSettings' lambdas open a new QSettings on every call, so a changed key or preset
 * applies to the next logon without a restart.
 */
#include "logon_server/logon_settings.h"

#include <openssl/crypto.h>

#include <QSettings>
#include <QVariant>

namespace tarvo {

std::optional<std::string> ReadLogonKeyHex(QSettings& settings) {
  const QVariant value = settings.value(QString::fromLatin1(kLogonKeySetting));
  if (!value.isValid()) return std::nullopt;
  QByteArray text = value.toString().trimmed().toLatin1();
  std::string hex(text.constData(), static_cast<std::size_t>(text.size()));
  // The temporary Latin-1 buffer is wiped with OPENSSL_cleanse before it goes out of scope; the
  // returned string is the copy that remains.
  OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()));
  return hex;
}

std::optional<std::string> ReadPresetUserId(QSettings& machine, std::string_view address, std::uint32_t port) {
  const QString key = QStringLiteral("users/%1:%2")
                          .arg(QString::fromUtf8(address.data(), static_cast<int>(address.size())))
                          .arg(port);
  const QVariant value = machine.value(key);
  // A value that QSettings did not read as a single string gives nullopt rather than a converted
  // text.
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  const QByteArray bytes = value.toString().toUtf8();
  // The limit counts UTF-8 bytes, not characters: 100 bytes passes, while 101 gives nullopt rather
  // than a shortened ID.
  if (static_cast<std::size_t>(bytes.size()) > kPresetUserIdMax) return std::nullopt;
  return bytes.toStdString();
}

LogonServerSettings ProductLogonSettings() {
  LogonServerSettings s;
  s.logonKeyHex = [] {
    // The user's settings first, then the machine-wide ones.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Tarvo"));
    return ReadLogonKeyHex(settings);
  };
  s.presetUserId = [](std::string_view address, std::uint32_t port) {
    // Only SystemScope is opened, so a "users" group in the user's own settings is never
    // consulted.
    QSettings machine(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Tarvo"));
    return ReadPresetUserId(machine, address, port);
  };
  return s;
}

}  // namespace tarvo
