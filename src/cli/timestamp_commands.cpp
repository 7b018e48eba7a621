// tarvo-cli timestamp --value N | --now
#include <charconv>
#include <cstdint>
#include <iostream>

#include "cli/command.h"
#include "utils/clock.h"
#include "utils/tandem_time.h"

namespace tarvo::cli {
namespace {

constexpr OptionSpec kOptions[] = {{"value", OptionKind::Value}, {"now", OptionKind::Flag}};

int Run(const Args& args) {
  std::uint64_t hundredths = 0;
  // --now is checked first, so with both options given --value is ignored.
  if (args.Flag("now")) {
    // Current UTC milliseconds are turned into the timestamp's hundredths.
    hundredths = TandemTimestampFromUtcMillis(SystemClock().UtcMillisNow());
  } else {
    const auto value = args.Value("value");
    if (!value) return Fail("timestamp: give --value N or --now");
    const char* first = value->data();
    const char* last = first + value->size();
    // end != last rejects trailing text such as "12x". A result_out_of_range error rejects values
    // beyond 64 bits.
    const auto [end, ec] = std::from_chars(first, last, hundredths);
    // Values above kTandemTimestampMask fail too, so the largest accepted input is the 48-bit
    // maximum named in the message.
    if (value->empty() || (*value)[0] == '-' || (*value)[0] == '+' || ec != std::errc() || end != last ||
        hundredths > kTandemTimestampMask) {
      return Fail("timestamp: --value must be a decimal number from 0 to 281474976710655");
    }
  }
  std::cout << FormatTandemTimestamp(hundredths) << '\n';
  return 0;
}

const Registrar kRegistrar(
    "timestamp",
    "  timestamp --value N               the 48-bit timestamp N (hundredths since 1974-12-31) as text\n"
    "  timestamp --now                   the current time as a timestamp text",
    {kOptions}, Run);

}  // namespace
}  // namespace tarvo::cli
