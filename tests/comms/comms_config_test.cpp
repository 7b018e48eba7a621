#include "comms/comms_config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include "support/qt_app.h"
#include "support/test_certs.h"

namespace tarvo {
namespace {

TEST(CommsConfig, UseRelayReadsTheFirstCharacter) {
  testing::EnsureQtApp();
  struct Case {
    const char* ini;
    bool relay;
  };
  const Case cases[] = {
      {"[PRIVATE]\nUSE-RELAY=1\n", true},
      {"[PRIVATE]\nUSE-RELAY=10\n", true},
      {"[PRIVATE]\nUSE-RELAY=0\n", false},
      {"[PRIVATE]\n", false},
      {"[OTHER]\nUSE-RELAY=1\n", false},
  };
  for (const auto& c : cases) {
    SetTarvoIniPathForProcess(testing::WriteTempFile("relay.ini", c.ini));
    EXPECT_EQ(ReadUseRelay(), c.relay) << c.ini;
  }
  SetTarvoIniPathForProcess(testing::WriteTempFile(
      "tls.ini", "[PRIVATE]\nSSL-CERTIFICATE=/a.pem\nSSL-TRUSTED=/b.pem\nSSL-KEY-PASSPHRASE-FILE=/c.pass\n"));
  const TlsSettings tls = ReadTlsSettings();
  EXPECT_EQ(tls.certificateFile, "/a.pem");
  EXPECT_EQ(tls.trustedFile, "/b.pem");
  // Only where the passphrase is kept comes from the settings file.
  EXPECT_EQ(tls.keyPassphraseFile, "/c.pass");
  EXPECT_TRUE(tls.keyPassphrase.empty());
}

TEST(CommsConfig, MachineSettingsRoundTrip) {
  testing::EnsureQtApp();
  const auto path = testing::WriteTempFile("user.conf", "");
  {
    QSettings store(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(LoadMachineCommsSettings(store), (MachineCommsSettings{"", -1, -1}));
    SaveMachineCommsSettings(store, {"host.example", 2000, 3000});
  }
  QSettings again(QString::fromStdString(path), QSettings::IniFormat);
  EXPECT_EQ(LoadMachineCommsSettings(again), (MachineCommsSettings{"host.example", 2000, 3000}));
}

std::string FileText(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// The per-user file keeps the section's name: "[TCP/IP Config]", not a
// section "TCP" with the rest of the name in every key.
TEST(CommsConfig, TheUserFileHasTheSectionTcpIpConfig) {
  testing::EnsureQtApp();
  const auto path = testing::WriteTempFile("profile.ini", "[Recent File List]\nFile1=/home/t/a.tarvo\n");
  {
    QSettings store(QString::fromStdString(path), UserProfileFormat());
    SaveMachineCommsSettings(store, {"host.example", 2000, -1});
  }
  const std::string text = FileText(path);
  EXPECT_NE(text.find("[TCP/IP Config]\nAddress=host.example\nPort=2000\nXPNET-PORT=-1\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("[TCP]"), std::string::npos) << text;
  // Other sections stay as they were.
  EXPECT_NE(text.find("[Recent File List]\nFile1=/home/t/a.tarvo\n"), std::string::npos) << text;
  QSettings again(QString::fromStdString(path), UserProfileFormat());
  EXPECT_EQ(LoadMachineCommsSettings(again), (MachineCommsSettings{"host.example", 2000, -1}));
}

// Values that earlier builds stored under the section "TCP" are read when
// the file has no "[TCP/IP Config]" yet, and move there on the next save.
TEST(CommsConfig, ValuesOfEarlierBuildsAreReadAndMoved) {
  testing::EnsureQtApp();
  const auto path = testing::WriteTempFile(
      "old.ini", "[TCP]\nIP%20Config\\Address=old.example\nIP%20Config\\Port=2100\nIP%20Config\\XPNET-PORT=3100\n");
  {
    QSettings store(QString::fromStdString(path), UserProfileFormat());
    EXPECT_EQ(LoadMachineCommsSettings(store), (MachineCommsSettings{"old.example", 2100, 3100}));
    SaveMachineCommsSettings(store, {"new.example", 2200, 3100});
  }
  const std::string text = FileText(path);
  EXPECT_EQ(text, "[TCP/IP Config]\nAddress=new.example\nPort=2200\nXPNET-PORT=3100\n");

  // A file with both: the new section holds.
  const auto both = testing::WriteTempFile(
      "both.ini", "[TCP]\nIP%20Config\\Address=old.example\n[TCP/IP Config]\nAddress=new.example\nPort=1\n");
  QSettings store(QString::fromStdString(both), UserProfileFormat());
  EXPECT_EQ(LoadMachineCommsSettings(store), (MachineCommsSettings{"new.example", 1, -1}));
}

}  // namespace
}  // namespace tarvo
