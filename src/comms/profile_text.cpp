/*
 * Reads and writes the per-user profile text as a flat list of path and value pairs.
 * ReadProfileText walks the text line by line and keeps the current section as a path prefix. It
 * decodes names with Unescaped and values with ValueOf, and it merges both file forms through an
 * index of paths. WriteProfileText groups the pairs back into sections and encodes them with
 * Escaped and QuotedValue. Their choices mirror what the reader undoes, so the written text reads
 * back to the same paths and values.
 */
#include "comms/profile_text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

namespace tarvo {
namespace {

constexpr std::string_view kGeneral = "General";
// A real section of that name, told apart from the top-level values.
constexpr std::string_view kEscapedGeneral = "%General";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Carriage returns are stripped with the blanks, so files with CRLF line ends read like LF ones.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits give at most 0xFFFF, which three bytes always cover; %U00E9 gives the bytes 0xC3
// 0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// "%XX" (a byte) and "%UXXXX" (a character) as the generic INI form and
// this one write them; a "%" that starts neither stays.
std::string Unescaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::size_t left = s.size() - i;
    // "%U" is tried first. If its four digits are not all hex, the byte form is tried next and
    // also fails because 'U' is no hex digit, so the "%" is copied as it is.
    if (s[i] == '%' && left >= 6 && s[i + 1] == 'U') {
      std::uint32_t cp = 0;
      bool ok = true;
      for (std::size_t k = 2; k <= 5; ++k) {
        const int d = HexDigit(s[i + k]);
        ok = ok && d >= 0;
        cp = cp * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
      }
      if (ok) {
        AppendUtf8(out, cp);
        i += 5;
        continue;
      }
    }
    if (s[i] == '%' && left >= 3 && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

void AppendEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

// A section name or key as written: what the reader would take for
// something else is escaped, everything else stays as it is.
std::string Escaped(std::string_view s, bool isKey) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Blanks are escaped only at either end, because the reader trims them: " a" becomes "%20a"
    // while "a b" stays.
    const bool edge = i == 0 || i + 1 == s.size();
    const bool special = IsControl(c) || c == '%' || c == '[' || c == ']' || (edge && IsBlank(s[i])) ||
                         (isKey && (c == '=' || c == '\\' || c == ';' || c == '#' || c == '"'));
    if (special) AppendEscape(out, c);
    else out.push_back(static_cast<char>(c));
  }
  return out;
}

bool ValueNeedsQuotes(std::string_view v) {
  if (v.empty()) return false;
  // The reader would trim leading and trailing blanks and would take a leading '@' for a typed
  // value; once quoted, the value starts with '"' instead.
  if (IsBlank(v.front()) || IsBlank(v.back()) || v.front() == '@') return true;
  for (char ch : v) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c) || c == '"' || c == '\\' || c == ',' || c == ';') return true;
  }
  return false;
}

std::string QuotedValue(std::string_view v) {
  // A leading blank as in " x" is written inside quotes, and a control byte without a short
  // escape, such as 0x01, becomes \x01.
  if (!ValueNeedsQuotes(v)) return std::string(v);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char ch : v) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(c)) {
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

// A value as written: quoted parts and backslash escapes as the generic INI
// form has them; nullopt for a value of a type the profile never holds.
std::optional<std::string> ValueOf(std::string_view raw) {
  raw = Trimmed(raw);
  // The '@' forms are checked before quotes are removed, so only an unquoted '@' marks one: "@@x"
  // reads as "@x", and "@ByteArray(abc)" reads as "abc" without further decoding.
  if (!raw.empty() && raw.front() == '@') {
    if (raw.substr(0, 2) == "@@") return std::string(raw.substr(1));
    constexpr std::string_view kBytes = "@ByteArray(";
    if (raw.substr(0, kBytes.size()) == kBytes && raw.back() == ')')
      return std::string(raw.substr(kBytes.size(), raw.size() - kBytes.size() - 1));
    // A Variant or Invalid value makes the reader skip the whole line; any other '@' text falls
    // through and reads as plain text.
    if (raw.substr(0, 9) == "@Variant(" || raw.substr(0, 9) == "@Invalid(") return std::nullopt;
  }
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // Quote marks are dropped wherever they stand, so "a b"c reads as a bc; a quote that belongs
    // to the value must be written \".
    if (c == '"') continue;  // quotes only group
    if (c != '\\' || i + 1 == raw.size()) {
      out.push_back(c);
      continue;
    }
    const char e = raw[++i];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'v': out.push_back('\v'); break;
      case 'x': {
        int v = 0;
        int digits = 0;
        // At most two hex digits are taken: \x41 is 'A', \x4g is the byte 4 followed by 'g', and
        // \x without a digit stays as written.
        while (digits < 2 && i + 1 < raw.size() && HexDigit(raw[i + 1]) >= 0) {
          v = v * 16 + HexDigit(raw[++i]);
          ++digits;
        }
        if (digits == 0) out += "\\x";
        else out.push_back(static_cast<char>(v));
        break;
      }
      default: out.push_back(e); break;  // \" \\ \' \? and anything else
    }
  }
  return out;
}

}  // namespace

std::vector<ProfileValue> ReadProfileText(std::string_view text) {
  std::vector<ProfileValue> values;
  // Each path maps to its slot in values and to whether that slot came from the profile's own
  // form, which settles later duplicates.
  std::map<std::string, std::pair<std::size_t, bool>, std::less<>> index;  // path -> (position, own form)
  std::string prefix;  // "Section/", empty in "General"
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header without ']' is skipped, and the previous section stays current for the lines that
      // follow.
      if (close == std::string_view::npos) continue;
      const std::string_view name = line.substr(1, close - 1);
      // Only the exact name General means top level; %General is a real section of that name, so
      // its paths start with "General/".
      if (name == kGeneral) prefix.clear();
      else if (name == kEscapedGeneral) prefix = std::string(kGeneral) + "/";
      else prefix = Unescaped(name) + "/";
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view rawKey = Trimmed(line.substr(0, eq));
    auto value = ValueOf(line.substr(eq + 1));
    // A line with an unsupported value type is dropped before it claims its path, so another line
    // can still fill that path.
    if (!value) continue;
    // The generic form splits a path at its first "/" and writes the rest of
    // it into the key with "\" for "/".
    const bool ownForm = rawKey.find('\\') == std::string_view::npos;
    std::string key = Unescaped(rawKey);
    if (!ownForm) {
      std::string joined;
      // Each backslash-separated part is unescaped on its own and the parts are joined with '/'.
      // In section TCP, IP%20Config\Address becomes IP Config/Address, which gives TCP/IP
      // Config/Address, the same path as key Address in [TCP/IP Config].
      for (std::size_t i = 0; i < rawKey.size();) {
        const std::size_t slash = rawKey.find('\\', i);
        const std::string_view part = rawKey.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
        joined += Unescaped(part);
        if (slash == std::string_view::npos) break;
        joined.push_back('/');
        i = slash + 1;
      }
      key = std::move(joined);
    }
    std::string path = prefix + key;
    const auto found = index.find(path);
    if (found == index.end()) {
      index.emplace(path, std::make_pair(values.size(), ownForm));
      values.push_back({std::move(path), std::move(*value)});
      continue;
    }
    // The profile's own form wins over the generic one, wherever it stands.
    auto& [position, own] = found->second;
    // An own-form value is never replaced by a generic one. Otherwise the later line wins, and
    // once an own-form value has been seen the slot stays marked as own.
    if (own && !ownForm) continue;
    values[position].value = std::move(*value);
    own = own || ownForm;
  }
  return values;
}

std::string WriteProfileText(const std::vector<ProfileValue>& values) {
  // The sections in the order first met, each with its keys in the order
  // first met. Top-level values form the section "General"; a real section
  // of that name is written "%General".
  struct Section {
    bool top = false;
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  std::vector<Section> sections;
  // Keyed by the top-level flag and the name, so top-level values stay apart from a path like
  // "/x", whose section name is empty.
  std::map<std::pair<bool, std::string>, std::size_t> index;
  for (const ProfileValue& v : values) {
    // The last '/' splits section from key: TCP/IP Config/Address is key Address in section TCP/IP
    // Config.
    const std::size_t slash = v.path.rfind('/');
    const bool top = slash == std::string::npos;
    std::string name = top ? std::string() : v.path.substr(0, slash);
    std::string key = top ? v.path : v.path.substr(slash + 1);
    auto [it, added] = index.try_emplace({top, name}, sections.size());
    if (added) sections.push_back({top, std::move(name), {}});
    auto& keys = sections[it->second].keys;
    const auto same = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
    // Keys are searched linearly; a repeated key keeps its first position but takes the later
    // value.
    if (same != keys.end()) same->second = v.value;
    else keys.emplace_back(std::move(key), v.value);
  }
  std::string out;
  for (const Section& section : sections) {
    if (!out.empty()) out.push_back('\n');
    out += "[";
    if (section.top) out += kGeneral;
    else if (section.name == kGeneral) out += kEscapedGeneral;
    else out += Escaped(section.name, false);
    out += "]\n";
    for (const auto& [key, value] : section.keys) {
      out += Escaped(key, true);
      out += "=";
      out += QuotedValue(value);
      out += "\n";
    }
  }
  return out;
}

}  // namespace tarvo
