// Settings the station and the sessions read: the private settings file
// "Tarvo.ini" (section "PRIVATE") and the per-user "TCP/IP Config" values.
#pragma once

#include <string>

#include "comms/session_endpoint.h"
#include "comms/tls_layer.h"

#include <QSettings>

namespace tarvo {

// The private settings file. Its folder is the machine-wide "INI_LOC"
// setting, else the install directory; tests may point it elsewhere.
std::string TarvoIniPath();
void SetTarvoIniPathForProcess(const std::string& path);

// "USE-RELAY" of section "PRIVATE": present and starting with "1".
bool ReadUseRelay();

// The station's certificate material, from section "PRIVATE":
// "SSL-CERTIFICATE" (PEM file with certificate and private key),
// "SSL-TRUSTED" (PEM file of trusted certificates) and
// "SSL-KEY-PASSPHRASE-FILE" (a file, readable by its owner only, whose first
// line is the passphrase of an encrypted private key).
TlsSettings ReadTlsSettings();

// The file format of the per-user store (QSettings(UserProfileFormat(),
// QSettings::UserScope, "Korvane", "Tarvo"), or a file name with it): a
// profile whose sections keep their names as spelled, "[TCP/IP Config]"
// among them (the generic INI form would turn the "/" into a section
// "TCP"). Files written by earlier builds in the generic form read as well.
[[nodiscard]] QSettings::Format UserProfileFormat();

// "TCP/IP Config" of the given per-user store; missing ports read as -1.
MachineCommsSettings LoadMachineCommsSettings(QSettings& store);
void SaveMachineCommsSettings(QSettings& store, const MachineCommsSettings& settings);

}  // namespace tarvo
