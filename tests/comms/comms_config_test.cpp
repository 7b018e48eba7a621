#include "comms/comms_config.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarvo
