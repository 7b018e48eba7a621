// zarvel-double: runs the routing-process stand-in on 127.0.0.1 until
// interrupted, for trying clients by hand. With TLS it writes the test CA
// next to the temporary files and prints its path, so that a client can
// trust it.
//
// Secrets never go on the command line (where every user of the machine can
// read them): the logon key and the password are read from files, or the key
// from the user's settings (value "Pormel/LogonKey" of Korvane/Tarvo), the
// one the logon server reads. Without a password file no logon and no "VU"
// is accepted.
#include <QCoreApplication>
#include <QSettings>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "support/test_certs.h"
#include "support/zarvel_double.h"
#include "utils/hex.h"

namespace {

// Printed after every error message by Fail, so a bad invocation always shows the accepted
// options.
constexpr const char* kUsage =
    "usage: zarvel-double [--port N] [--plain] [--logon-key-file FILE | --logon-key-from-settings]\n"
    "                     [--user NAME]\n"
    "                     [--password-file FILE] [--ask-password] [--require-token]\n"
    "                     [--version M.N] [--connect-version M.N] [--guardian-error N]\n"
    "                     [--network NAME] [--files DIR]\n"
    "  --logon-key-file  48 hexadecimal digits: the triple-DES key shared with the logon server\n"
    "  --logon-key-from-settings  the same from the setting the logon server reads\n"
    "  --password-file   the password of --user (default user TESTUSER), first line\n"
    "  --version         the version the \"GV\" reply carries (3.10)\n"
    "  --connect-version the version the \"CR\" reply carries (3.10)\n"
    "  --guardian-error  the Guardian error of every \"CR\" reply (0)\n"
    "  --files           the folder of the host files: a Guardian name's last part is a file there\n";

// Only plain decimal digits are accepted, and they must use the whole text: "3x" fails because end
// stops before "x", "" fails, and "70000" with max 65535 fails the range test.
std::optional<unsigned> ParseNumber(std::string_view text, unsigned max) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// Each side of the first dot is a separate number, so "3.10" is major 3 and minor 10, not 3.1;
// "3.1.0" fails because "1.0" is not a number.
std::optional<tarvo::testing::zarvel::ProtocolVersion> ParseVersion(std::string_view text) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto major = ParseNumber(text.substr(0, dot), 0xFFFF);
  const auto minor = ParseNumber(text.substr(dot + 1), 0xFFFF);
  if (!major || !minor) return std::nullopt;
  return tarvo::testing::zarvel::ProtocolVersion{static_cast<std::uint16_t>(*major),
                                                 static_cast<std::uint16_t>(*minor)};
}

// The first line of a file, without its line end.
std::optional<std::string> FirstLine(const char* path) {
  // Binary mode keeps a Windows '\r', which the loop below strips along with trailing blanks. An
  // empty file gives an empty string, not nullopt, and callers reject it through their own checks.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The return value becomes main's exit status.
int Fail(const std::string& text) {
  std::fprintf(stderr, "zarvel-double: %s\n%s", text.c_str(), kUsage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Constructed before QSettings and the double, whose sockets run on the event loop started by
  // app.exec().
  QCoreApplication app(argc, argv);
  tarvo::testing::ZarvelOptions options;
  // Any default password from RouterOptions is dropped; only --password-file sets one.
  options.password.clear();
  unsigned port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The flags tested above need no value, so they work as the last argument; every option below
    // needs one, and a last argument reaching this point fails as unknown or missing its value.
    const bool hasValue = i + 1 < argc;
    // Advances i past the consumed value, so argv[i] in the error texts below names the bad value,
    // not the option.
    auto value = [&] { return std::string_view(argv[++i]); };
    if (arg == "--plain") {
      options.useTls = false;
    } else if (arg == "--ask-password") {
      options.askPassword = true;
    } else if (arg == "--require-token") {
      options.requireToken = true;
    } else if (arg == "--logon-key-from-settings") {
      // Native user-scope settings under the same organisation and application names the logon
      // server uses.
      QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Korvane", "Tarvo");
      const QByteArray hex = settings.value("Pormel/LogonKey").toString().trimmed().toLatin1();
      // Only a trimmed value of exactly 48 characters reaches FromHex, which still rejects a
      // non-hex digit.
      const auto key = hex.size() == 48 ? tarvo::FromHex(std::string_view(hex.constData(), 48)) : std::nullopt;
      if (!key) return Fail("the setting Pormel/LogonKey does not hold 48 hexadecimal digits");
      options.logonKey = *key;
    } else if (!hasValue) {
      return Fail("unknown option or missing value: " + std::string(arg));
    } else if (arg == "--port") {
      // 0 is accepted and lets Start pick any free port.
      const auto n = ParseNumber(value(), 65535);
      if (!n) return Fail("invalid port " + std::string(argv[i]));
      port = *n;
    } else if (arg == "--logon-key-file") {
      // The path is consumed directly with ++i, as value() would.
      const auto hex = FirstLine(argv[++i]);
      const auto key = hex && hex->size() == 48 ? tarvo::FromHex(*hex) : std::nullopt;
      if (!key) return Fail(std::string("cannot read 48 hexadecimal digits from ") + argv[i]);
      options.logonKey = *key;
    } else if (arg == "--password-file") {
      const auto password = FirstLine(argv[++i]);
      if (!password || password->empty()) return Fail(std::string("cannot read a password from ") + argv[i]);
      options.password = *password;
    } else if (arg == "--user") {
      options.userName = std::string(value());
    } else if (arg == "--network") {
      options.logicalNetwork = std::string(value());
    } else if (arg == "--files") {
      options.fileFolder = std::string(value());
    } else if (arg == "--version" || arg == "--connect-version") {
      // The conditional expression below chooses which field gets the parsed version.
      const auto version = ParseVersion(value());
      if (!version) return Fail("invalid version " + std::string(argv[i]) + " (expected M.N)");
      (arg == "--version" ? options.versionReply : options.connectVersion) = *version;
    } else if (arg == "--guardian-error") {
      // The error is bounded to 16 bits before the cast.
      const auto n = ParseNumber(value(), 0xFFFF);
      if (!n) return Fail("invalid Guardian error " + std::string(argv[i]));
      options.connectError = static_cast<std::uint16_t>(*n);
    } else {
      return Fail("unknown option " + std::string(arg));
    }
  }
  tarvo::testing::ZarvelDouble zarvel(options);
  // port was bounded to 65535, so the cast loses nothing.
  if (!zarvel.Start(static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "zarvel-double: cannot listen on port %u\n", port);
    return 1;
  }
  if (options.useTls) {
    // Plain mode writes no CA; with TLS the double presents the test CA's server certificate by
    // default, so this CA lets a client verify it.
    const auto ca = tarvo::testing::WriteTempFile("zarvel-ca.pem", tarvo::testing::GetTestCertificates().caPem);
    std::printf("trusted CA: %s\n", ca.c_str());
  }
  // port() reports the port actually bound, which matters when --port is 0.
  std::printf("listening on 127.0.0.1:%u\n", zarvel.port());
  // Flushed before the event loop blocks, so a process reading the pipe sees both lines at once.
  std::fflush(stdout);
  return app.exec();
}
