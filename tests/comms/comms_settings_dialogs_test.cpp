/*
 * Checks the models behind the communication settings dialogs without any widget:
 * ParseIntegerField, the TCP/IP config model, and DocumentIpSettingsModel, which presents a
 * document's CommsSettings as checked, enabled and text states of CommsControl controls. Tests
 * drive a model only through Click and SetText, then read Checked, Enabled, Text, Values or the
 * result of Accept. Accept is where a model writes to a CTarvoDoc. The tests use SetChangeListener
 * and IsModified to show that an accepted model marks the document and fires the listener once,
 * and that a refused or discarded model leaves the document as it was.
 */
#include "comms/comms_settings_dialogs.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/tarvo_doc.h"

namespace tarvo {
namespace {

using C = CommsControl;

// Leading and trailing blanks and a leading sign are accepted. Empty text, trailing letters, an
// inner blank, a bare sign and a hex prefix are refused. 2147483647 is accepted, but one more
// (2147483648) overflows int32 and gives nullopt.
TEST(IntegerField, AcceptsWhatAnIntegerFieldTakes) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"2001", 2001},     {" -1 ", -1},      {"+7", 7},          {"0", 0},
      {"", std::nullopt}, {"12a", std::nullopt}, {"1 2", std::nullopt}, {"-", std::nullopt},
      {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIntegerField(c.text), c.value) << c.text;
}

// An empty MachineCommsSettings shows an empty address and "-1" in both port fields, so a
// never-saved configuration opens with -1 ports.
TEST(TcpIpConfigDialog, OpensWithTheStoredValuesAndGivesBackAllThree) {
  TcpIpConfigDialogModel never{MachineCommsSettings{}};
  EXPECT_EQ(never.address, "");
  EXPECT_EQ(never.port, "-1");
  EXPECT_EQ(never.xpnetPort, "-1");

  TcpIpConfigDialogModel m{MachineCommsSettings{"host.example", 2000, 3000}};
  EXPECT_EQ(m.address, "host.example");
  EXPECT_EQ(m.port, "2000");
  EXPECT_EQ(m.xpnetPort, "3000");
  m.address = "127.0.0.1";
  m.port = "4000";
  // The leading blank is accepted under ParseIntegerField's rules, so Accept gives back 5000.
  m.xpnetPort = " 5000";
  const auto ok = m.Accept();
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, (MachineCommsSettings{"127.0.0.1", 4000, 5000}));

  // A single bad field refuses the whole Accept with kNotAnIntegerText, even though the other two
  // fields are valid.
  m.xpnetPort = "50x";
  const auto bad = m.Accept();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.text(), kNotAnIntegerText);
}

// Which controls take input, for every combination of the three choices
// the enable rules look at. Source and boundary radios and "Use SSL" are
// always enabled.
TEST(DocumentIpSettingsDialog, EnableRules) {
  struct Case {
    std::uint16_t source, role, boundary;
    bool roleRadios, listen, clientFields, indicator;
  };
  // Reading the table: source 0 disables the role radios and every address and port field,
  // whatever the role. With source 1, role 0 enables only the listening port, and role 1 enables
  // the server address, server port and local port. Boundary 1 disables the indicator length and
  // "length included" checkbox for every source and role.
  const Case cases[] = {
      {0, 0, 0, false, false, false, true},  {0, 1, 0, false, false, false, true},
      {0, 0, 1, false, false, false, false}, {0, 1, 1, false, false, false, false},
      {1, 0, 0, true, true, false, true},    {1, 1, 0, true, false, true, true},
      {1, 0, 1, true, true, false, false},   {1, 1, 1, true, false, true, false},
  };
  for (const auto& c : cases) {
    CommsSettings s;
    s.ipSettingSource = c.source;
    s.clientServer = c.role;
    s.boundaryMethod = c.boundary;
    const DocumentIpSettingsModel m{s};
    const std::string at = "source " + std::to_string(c.source) + " role " + std::to_string(c.role) +
                           " boundary " + std::to_string(c.boundary);
    EXPECT_EQ(m.Enabled(C::Server), c.roleRadios) << at;
    EXPECT_EQ(m.Enabled(C::Client), c.roleRadios) << at;
    EXPECT_EQ(m.Enabled(C::ListeningPort), c.listen) << at;
    for (C f : {C::ServerAddress, C::ServerPort, C::LocalPort}) EXPECT_EQ(m.Enabled(f), c.clientFields) << at;
    EXPECT_EQ(m.Enabled(C::IndicatorLength), c.indicator) << at;
    EXPECT_EQ(m.Enabled(C::LengthIncluded), c.indicator) << at;
    for (C f : {C::UseRegistrySettings, C::UseFollowingSettings, C::UseSsl, C::MessageLength, C::EndOfText})
      EXPECT_TRUE(m.Enabled(f)) << at;
  }
}

// A sequence of clicks and what is selected and enabled after each one.
TEST(DocumentIpSettingsDialog, ClicksKeepTheControlsConsistent) {
  struct Step {
    C click;
    bool own, client, listen, address, eot, included;
  };
  // The Server and Client radios are a pair, as are EndOfText and MessageLength, so each step
  // checks one and expects the other clear. Going back to registry settings at step 3 keeps Client
  // selected but disables the address. "Length included" toggles, and its check survives switching
  // to EndOfText and back (steps 7 and 8) while the indicator field is disabled.
  const Step steps[] = {
      {C::UseFollowingSettings, true, false, true, false, false, false},
      {C::Client, true, true, false, true, false, false},
      {C::UseRegistrySettings, false, true, false, false, false, false},
      {C::UseFollowingSettings, true, true, false, true, false, false},
      {C::Server, true, false, true, false, false, false},
      {C::EndOfText, true, false, true, false, true, false},
      {C::LengthIncluded, true, false, true, false, true, true},
      {C::MessageLength, true, false, true, false, false, true},
      {C::LengthIncluded, true, false, true, false, false, false},
  };
  // A default CommsSettings has zero source, role and boundary, which open as registry settings,
  // server and message length.
  DocumentIpSettingsModel m{CommsSettings{}};
  EXPECT_TRUE(m.Checked(C::UseRegistrySettings));
  EXPECT_TRUE(m.Checked(C::Server));
  EXPECT_TRUE(m.Checked(C::MessageLength));
  int n = 0;
  for (const auto& s : steps) {
    m.Click(s.click);
    ++n;
    EXPECT_EQ(m.Checked(C::UseFollowingSettings), s.own) << n;
    EXPECT_EQ(m.Checked(C::UseRegistrySettings), !s.own) << n;
    EXPECT_EQ(m.Checked(C::Client), s.client) << n;
    EXPECT_EQ(m.Checked(C::Server), !s.client) << n;
    EXPECT_EQ(m.Enabled(C::ListeningPort), s.listen) << n;
    EXPECT_EQ(m.Enabled(C::ServerAddress), s.address) << n;
    EXPECT_EQ(m.Checked(C::EndOfText), s.eot) << n;
    EXPECT_EQ(m.Enabled(C::IndicatorLength), !s.eot) << n;
    EXPECT_EQ(m.Checked(C::LengthIncluded), s.included) << n;
  }
  m.Click(C::UseSsl);
  EXPECT_TRUE(m.Checked(C::UseSsl));
  m.Click(C::UseSsl);
  EXPECT_FALSE(m.Checked(C::UseSsl));
}

// Every field is non-default, including useHttp and msgLengthForm, which have no control in the
// dialog. This lets a round trip show that hidden values survive.
CommsSettings Stored() {
  CommsSettings s;
  s.ipSettingSource = 1;
  s.clientServer = 1;
  s.listenPort = 7000;
  s.localPort = 5000;
  s.serverAddress = "10.1.2.3";
  s.serverPort = 2001;
  s.boundaryMethod = 1;
  s.msgLengthLength = 4;
  s.msgLengthIncluded = true;
  s.useSsl = true;
  s.useHttp = true;
  s.msgLengthForm = 1;
  return s;
}

TEST(DocumentIpSettingsDialog, OpensWithTheDocumentsValues) {
  const DocumentIpSettingsModel m{Stored()};
  EXPECT_TRUE(m.Checked(C::UseFollowingSettings));
  EXPECT_TRUE(m.Checked(C::Client));
  EXPECT_TRUE(m.Checked(C::EndOfText));
  EXPECT_TRUE(m.Checked(C::UseSsl));
  EXPECT_TRUE(m.Checked(C::LengthIncluded));
  EXPECT_EQ(m.Text(C::ListeningPort), "7000");
  EXPECT_EQ(m.Text(C::ServerAddress), "10.1.2.3");
  EXPECT_EQ(m.Text(C::ServerPort), "2001");
  EXPECT_EQ(m.Text(C::LocalPort), "5000");
  EXPECT_EQ(m.Text(C::IndicatorLength), "4");
  // Unchanged, OK gives back exactly what the document had, the hidden
  // values included.
  const auto v = m.Values();
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, Stored());
}

TEST(DocumentIpSettingsDialog, OkWritesEveryValueAndMarksTheDocument) {
  CTarvoDoc doc;
  doc.SetComms(Stored());
  doc.SetModified(false);
  int changes = 0;
  doc.SetChangeListener([&] { ++changes; });

  DocumentIpSettingsModel m{doc.Comms()};
  m.Click(C::UseRegistrySettings);
  m.Click(C::Server);
  m.Click(C::MessageLength);
  m.Click(C::UseSsl);
  m.Click(C::LengthIncluded);
  m.SetText(C::ListeningPort, "70000");  // kept in 16 bits: 70000 - 65536
  m.SetText(C::ServerAddress, "127.0.0.1");
  m.SetText(C::ServerPort, "-1");
  m.SetText(C::LocalPort, "0");
  m.SetText(C::IndicatorLength, "42");
  ASSERT_TRUE(m.Accept(doc).ok());

  const CommsSettings& s = doc.Comms();
  EXPECT_EQ(s.ipSettingSource, 0);
  EXPECT_EQ(s.clientServer, 0);
  EXPECT_EQ(s.boundaryMethod, 0);
  EXPECT_FALSE(s.useSsl);
  EXPECT_FALSE(s.msgLengthIncluded);
  // 70000 does not fit in 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(s.listenPort, 4464);
  EXPECT_EQ(s.serverAddress, "127.0.0.1");
  // "-1" passes the integer check and is stored in 16 bits as 65535.
  EXPECT_EQ(s.serverPort, 65535);
  EXPECT_EQ(s.localPort, 0);
  EXPECT_EQ(s.msgLengthLength, 42);
  // Not in the dialog, kept.
  EXPECT_TRUE(s.useHttp);
  EXPECT_EQ(s.msgLengthForm, 1);
  EXPECT_TRUE(doc.IsModified());
  // Accept fires the change listener exactly once, although ten values changed.
  EXPECT_EQ(changes, 1);
}

// Accept marks the document modified even when every value equals what it had.
TEST(DocumentIpSettingsDialog, OkWithoutChangesStillMarksTheDocument) {
  CTarvoDoc doc;
  doc.SetModified(false);
  const DocumentIpSettingsModel m{doc.Comms()};
  ASSERT_TRUE(m.Accept(doc).ok());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.Comms(), CommsSettings{});
}

TEST(DocumentIpSettingsDialog, CancelAndRefusedOkLeaveTheDocumentAlone) {
  CTarvoDoc doc;
  doc.SetComms(Stored());
  doc.SetModified(false);
  int changes = 0;
  doc.SetChangeListener([&] { ++changes; });
  {
    // Cancel: the model goes without Accept.
    DocumentIpSettingsModel m{doc.Comms()};
    m.Click(C::UseRegistrySettings);
    m.SetText(C::ServerAddress, "elsewhere");
  }
  // Each integer field in turn gets "12x" after a Server click. The refused Accept must not write
  // the Server click or any other value.
  for (C field : {C::ListeningPort, C::ServerPort, C::LocalPort, C::IndicatorLength}) {
    DocumentIpSettingsModel m{doc.Comms()};
    m.Click(C::Server);
    m.SetText(field, "12x");
    const Status s = m.Accept(doc);
    EXPECT_FALSE(s.ok()) << InfoOf(field).label;
    EXPECT_EQ(s.text(), kNotAnIntegerText);
  }
  // Neither the discarded model nor the four refused Accepts touched the document or called the
  // listener.
  EXPECT_EQ(doc.Comms(), Stored());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace tarvo
