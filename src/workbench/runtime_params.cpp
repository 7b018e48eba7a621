#include "workbench/runtime_params.h"

#include <algorithm>
#include <charconv>

#include "utils/text.h"

namespace tarvo {
namespace {

// Where a token lies in the normalised line; the upper-cased copy has the
// same length, so one span serves both.
struct Span {
  std::size_t at = 0;
  std::size_t length = 0;
};

// Every run of blanks made one blank, leading and trailing blanks removed.
std::string Normalize(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<Span> Split(std::string_view line) {
  std::vector<Span> spans;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::string_view rest = line.substr(pos);
    const std::size_t end = rest.front() == '"' && rest.size() > 2 ? rest.find('"', 1) : rest.find(' ');
    if (end == std::string_view::npos) {
      spans.push_back({pos, rest.size()});
      break;
    }
    spans.push_back({pos, end});
    // The free text of -SP is the rest of the line, blanks and quotes and all.
    if (rest.substr(0, end) == "-SP") {
      spans.push_back({pos + end + 1, rest.size() - end - 1});
      break;
    }
    pos += end + 1;
    while (pos < line.size() && line[pos] == ' ') ++pos;
  }
  return spans;
}

std::string WithoutQuotes(std::string_view text) {
  std::string out(text);
  std::erase(out, '"');
  return out;
}

// The value of a parameter: as the line has it upper-cased, and in its
// own case for the one value that names a file.
struct Value {
  std::string_view upper;
  std::string_view original;
};

bool FlagOn(std::string_view value) { return !value.empty() && value.front() == 'Y'; }

Status ApplyServer(RuntimeParams& p, Value v) {
  const auto colon = v.upper.find(':');
  if (colon == std::string_view::npos) return Status::Fail(FormatPattern(kInvalidServerValueText, v.upper));
  const std::string_view portText = v.upper.substr(colon + 1);
  int port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // Digits only; a port past 65535 would be cut to another port on connect.
  if (portText.empty() || !IsAllDigits(portText) || ec != std::errc() || port > 65535) {
    return Status::Fail(FormatPattern(kInvalidPortText, portText));
  }
  const std::string_view address = v.upper.substr(0, colon);
  if (address.empty()) return Status::Fail(kInvalidServerAddressText);
  // Address and port only ever change together, so that a rejected -SA
  // never redirects the connection.
  p.ServerAddress = std::string(address);
  p.ServerPort = port;
  return Status::Ok();
}

Status ApplyPpdName(RuntimeParams& p, Value v) {
  p.PpdName = std::string(v.upper);
  return Status::Ok();
}

// The switches: a value starting with "Y" turns one on, anything else off.
template <bool RuntimeParams::*Member>
Status ApplyFlag(RuntimeParams& p, Value v) {
  p.*Member = FlagOn(v.upper);
  return Status::Ok();
}

Status ApplyScriptName(RuntimeParams& p, Value v) {
  p.ScriptName = WithoutQuotes(v.original);
  return Status::Ok();
}

Status ApplyScriptParams(RuntimeParams& p, Value v) {
  p.ScriptParams = std::string(v.upper);
  return Status::Ok();
}

struct Parameter {
  std::string_view name;
  Status (*apply)(RuntimeParams&, Value);
};

constexpr Parameter kParameters[] = {
    {"-SA", ApplyServer},
    {"-LP", ApplyPpdName},
    {"-RS", ApplyFlag<&RuntimeParams::RunScript>},
    {"-CX", ApplyFlag<&RuntimeParams::ConnectToXpnet>},
    {"-UH", ApplyFlag<&RuntimeParams::UseIE>},
    {"-SN", ApplyScriptName},
    {"-SP", ApplyScriptParams},
};
}  // namespace

std::vector<std::string> TokenizeCommandLine(std::string_view commandLine) {
  const std::string upper = ToUpperAscii(Normalize(commandLine));
  std::vector<std::string> tokens;
  for (const Span& s : Split(upper)) tokens.push_back(upper.substr(s.at, s.length));
  return tokens;
}

ParsedRuntimeParams ParseRuntimeParams(std::string_view commandLine) {
  const std::string original = Normalize(commandLine);
  const std::string upper = ToUpperAscii(original);
  const std::vector<Span> spans = Split(upper);
  auto text = [](const std::string& line, const Span& s) { return std::string_view(line).substr(s.at, s.length); };

  ParsedRuntimeParams result;
  // The first token is the document.
  for (std::size_t i = 1; i < spans.size(); i += 2) {
    const std::string name = WithoutQuotes(text(upper, spans[i]));
    if (i + 1 == spans.size()) {
      result.status = Status::Fail(FormatPattern(kMissingValueText, name));
      break;
    }
    const auto* parameter = std::find_if(std::begin(kParameters), std::end(kParameters),
                                         [&name](const Parameter& p) { return p.name == name; });
    if (parameter == std::end(kParameters)) {
      result.status = Status::Fail(FormatPattern(kInvalidParamText, name));
      break;
    }
    result.status = parameter->apply(result.params, {text(upper, spans[i + 1]), text(original, spans[i + 1])});
    if (!result.status.ok()) break;
  }
  return result;
}

std::string JoinCommandLine(std::span<const std::string> args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line.push_back(' ');
    const bool quote = arg.empty() || arg.find(' ') != std::string::npos;
    if (quote) line.push_back('"');
    line += arg;
    if (quote) line.push_back('"');
  }
  return line;
}

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine line;
  if (!args.empty()) line.documentPath = args.front();
  line.runtime = ParseRuntimeParams(JoinCommandLine(args));
  return line;
}

ComViewStart TakeComViewStart(RuntimeParams& params) {
  ComViewStart start;
  start.ppdName = params.PpdName;
  start.serverAddress = params.ServerAddress;
  start.serverPort = params.ServerPort;
  start.connectToXpnet = params.ConnectToXpnet;
  start.useIE = params.UseIE;
  start.runScript = params.RunScript;
  start.scriptName = params.ScriptName;
  params.RunScript = false;
  return start;
}

}  // namespace tarvo
