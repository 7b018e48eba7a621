/*
 * Tests for ResolveSessionEndpoint, which combines machine-wide settings, the document's settings,
 * the -SA, LP and name-field parameters and script overrides into one endpoint: address, ports,
 * TLS, listen role and message framing. Each test starts from Base() and changes one input at a
 * time to pin down which source wins. Invalid framing, or a server role without Connect To XPNET,
 * yields an empty result whose text() the tests compare word for word. ParsePort's accepted range
 * is checked on its own.
 */
#include "comms/session_endpoint.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Only machine settings are filled here, so resolution uses the machine address, port 2000 and the
// fixed 2-byte binary framing, as the first test checks.
SessionEndpointInputs Base() {
  SessionEndpointInputs in;
  in.machine = {"host.example", 2000, 3000};
  return in;
}

TEST(SessionEndpoint, NewDocumentUsesMachineSettingsAndTheRouter) {
  SessionEndpointInputs in = Base();
  const auto ep = ResolveSessionEndpoint(in);
  ASSERT_TRUE(ep);
  EXPECT_FALSE(ep->listen);
  EXPECT_EQ(ep->address, "host.example");
  EXPECT_EQ(ep->port, 2000);
  EXPECT_EQ(ep->framing.mode, BoundaryMode::MsgLength);
  EXPECT_EQ(ep->framing.indicatorLength, 2);
  EXPECT_FALSE(ep->framing.lengthIncludesIndicator);
  EXPECT_TRUE(ep->useTls);

  // Connecting to XPNET directly switches to the third machine value, 3000, and turns TLS off.
  // This holds only while the document is not its own setting source.
  in.connectToXpnet = true;
  const auto direct = ResolveSessionEndpoint(in);
  EXPECT_EQ(direct->port, 3000);
  EXPECT_FALSE(direct->useTls);
}

TEST(SessionEndpoint, FramingRules) {
  struct Case {
    std::uint16_t source;
    std::uint16_t method;
    bool http;
    std::uint16_t w;
    bool included;
    BoundaryMode mode;
    int expectedW;
  };
  // With source 0 the framing stays MsgLength of width 2 even when the case asks for HTTP and
  // width 4, yet the inclusion flag still follows the document. With source 1, method 0 gives
  // MsgLength, and method 1 gives EOT, or HTTP when http is set, which keeps the width of 42.
  const Case cases[] = {
      {0, 1, true, 4, true, BoundaryMode::MsgLength, 2},  // machine-wide: fixed framing, inclusion kept
      {1, 0, false, 4, true, BoundaryMode::MsgLength, 4},
      {1, 1, false, 4, false, BoundaryMode::EOT, 4},
      {1, 1, true, 42, false, BoundaryMode::HTTP, 42},
  };
  for (const auto& c : cases) {
    SessionEndpointInputs in = Base();
    in.document.ipSettingSource = c.source;
    in.document.clientServer = 1;
    in.document.boundaryMethod = c.method;
    in.document.useHttp = c.http;
    in.document.msgLengthLength = c.w;
    in.document.msgLengthIncluded = c.included;
    const auto ep = ResolveSessionEndpoint(in);
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->framing.mode, c.mode);
    EXPECT_EQ(ep->framing.indicatorLength, c.expectedW);
    EXPECT_EQ(ep->framing.lengthIncludesIndicator, c.included);
  }
}

// The length indicator's form is the document's own setting: the
// machine-wide framing stays a 2-byte binary length.
TEST(SessionEndpoint, LengthFormComesWithTheDocumentsOwnSettings) {
  struct Case {
    std::uint16_t source;
    std::uint16_t form;
    std::uint16_t w;
    LengthForm expected;
    int expectedW;
    const char* error;
  };
  // Widths allowed per form: Ascii accepts 2, 4 or 6, Bcd accepts only 2, and Binary accepts 0 to
  // 8 or 42. Source 0 forces Binary of width 2 before any check, so {0, 2, 3} passes.
  const Case cases[] = {
      {1, 1, 4, LengthForm::Ascii, 4, nullptr},
      {1, 1, 6, LengthForm::Ascii, 6, nullptr},
      {1, 2, 2, LengthForm::Bcd, 2, nullptr},
      {0, 1, 4, LengthForm::Binary, 2, nullptr},  // machine-wide: binary whatever the document says
      {0, 2, 3, LengthForm::Binary, 2, nullptr},
      {1, 1, 3, LengthForm::Ascii, 0, "Length indicator of 3 decimal digits is not supported (2, 4 or 6)"},
      {1, 2, 4, LengthForm::Bcd, 0, "Packed decimal length indicator of 4 bytes is not supported (2)"},
      {1, 0, 9, LengthForm::Binary, 0, "Length indicator of 9 bytes is not supported (binary: 0 to 8 or 42)"},
      {1, 3, 2, LengthForm::Binary, 0, "Unknown length indicator form 3"},
  };
  for (const auto& c : cases) {
    SessionEndpointInputs in = Base();
    in.document.ipSettingSource = c.source;
    in.document.clientServer = 1;
    in.document.msgLengthForm = c.form;
    in.document.msgLengthLength = c.w;
    in.document.msgLengthIncluded = true;
    const auto ep = ResolveSessionEndpoint(in);
    if (c.error) {
      EXPECT_EQ(ep.text(), c.error);
      continue;
    }
    ASSERT_TRUE(ep) << ep.text();
    EXPECT_EQ(ep->framing.lengthForm, c.expected) << c.form;
    EXPECT_EQ(ep->framing.indicatorLength, c.expectedW) << c.form;
    EXPECT_TRUE(ep->framing.lengthIncludesIndicator);
  }
}

TEST(SessionEndpoint, OrderOfPrecedence) {
  SessionEndpointInputs in = Base();
  in.connectToXpnet = true;
  in.document.ipSettingSource = 1;
  in.document.clientServer = 1;
  in.document.serverAddress = "doc.example";
  in.document.serverPort = 4000;
  in.document.localPort = 5000;
  in.document.useSsl = true;

  // Document values win over the machine values and over connectToXpnet once ipSettingSource is 1,
  // so the address is doc.example, the port is 4000 and TLS comes from useSsl.
  auto ep = ResolveSessionEndpoint(in);
  EXPECT_EQ(ep->address, "doc.example");
  EXPECT_EQ(ep->port, 4000);
  EXPECT_EQ(ep->localPort, 5000);
  EXPECT_TRUE(ep->useTls);

  in.sessionLocalPort = 6000;  // set by a script
  EXPECT_EQ(ResolveSessionEndpoint(in)->localPort, 6000);
  in.sessionLocalPort = 0;
  in.nameField = ":4000";
  EXPECT_EQ(ResolveSessionEndpoint(in)->localPort, 4000);
  // ParsePort rejects 0, so the name field is skipped and the document's 5000 is used again.
  in.nameField = ":0";
  EXPECT_EQ(ResolveSessionEndpoint(in)->localPort, 5000);
  in.nameField = ":70000";  // not a port: ignored, never wrapped
  EXPECT_EQ(ResolveSessionEndpoint(in)->localPort, 5000);

  // -SA replaces both address and port, and a script address replaces only the address. The -SA
  // port 2001 stays until scriptServerPort is set.
  in.saAddress = "10.1.2.3";
  in.saPort = 2001;
  ep = ResolveSessionEndpoint(in);
  EXPECT_EQ(ep->address, "10.1.2.3");
  EXPECT_EQ(ep->port, 2001);

  in.scriptServerAddress = "script.example";
  ep = ResolveSessionEndpoint(in);
  EXPECT_EQ(ep->address, "script.example");
  EXPECT_EQ(ep->port, 2001);
  in.scriptServerPort = 7000;
  EXPECT_EQ(ResolveSessionEndpoint(in)->port, 7000);

  // -SA needs both parts.
  in = Base();
  in.saAddress = "10.1.2.3";
  EXPECT_EQ(ResolveSessionEndpoint(in)->address, "host.example");
}

TEST(SessionEndpoint, ServerRole) {
  SessionEndpointInputs in = Base();
  in.document.ipSettingSource = 1;
  in.document.clientServer = 0;
  in.document.listenPort = 4112;
  // In the server role the document's listen port only takes effect with connectToXpnet. Without
  // it the result is refused.
  const auto refused = ResolveSessionEndpoint(in);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.text(), "Connect To XPNET must be checked if Tarvo is a server.");

  in.connectToXpnet = true;
  auto ep = ResolveSessionEndpoint(in);
  ASSERT_TRUE(ep);
  EXPECT_TRUE(ep->listen);
  EXPECT_EQ(ep->listenPort, 4112);
  in.lpParameter = "5001";
  EXPECT_EQ(ResolveSessionEndpoint(in)->listenPort, 5001);
  // An out-of-range LP value gives -1 instead of falling back to the document's 4112.
  in.lpParameter = "99999";
  EXPECT_EQ(ResolveSessionEndpoint(in)->listenPort, -1);
  // The document's local port is a client setting.
  in.document.localPort = 5000;
  EXPECT_EQ(ResolveSessionEndpoint(in)->localPort, 0);
}

TEST(SessionEndpoint, ParsePort) {
  EXPECT_EQ(ParsePort("1"), 1);
  EXPECT_EQ(ParsePort(" 65535 "), 65535);
  // "4294967297" is 2^32 + 1, so it checks that the value is not cut to 32 bits and read as port
  // 1.
  for (const char* bad : {"0", "65536", "-1", "", "12a", "4294967297"}) EXPECT_FALSE(ParsePort(bad)) << bad;
}

}  // namespace
}  // namespace tarvo
