#include "load_generator/load_definition.h"

#include <cstddef>
#include <utility>

#include "document/file_io.h"

namespace tarvo {
namespace {

// Length prefixes of texts: the one-byte form below kLongText, the 16-bit
// form below kHugeText (65534 itself is never a 16-bit length), else the
// 32-bit form after the marker 65535.
constexpr std::size_t kLongText = 0xFF;
constexpr std::size_t kHugeText = 0xFFFE;
constexpr std::uint16_t kHugeMarker = 0xFFFF;

// The document's fields in their order, for the reader and the writer alike.
// `Io` reads into or writes from the fields; `Def` is LoadDefinition for the
// reader and const LoadDefinition for the writer. Stops at the first field
// the reader cannot take.
template <typename Io, typename Def>
bool WalkMtf(Io& io, Def& def) {
  std::string version(kMtfVersionText);  // written as is, read and dropped
  return io.Text(version) && io.Text(def.documentPath) && io.Text(def.hostAddress) &&
         io.Integer(def.hostPort) && io.Integer(def.stationCount) &&
         io.Integer(def.responseDelayMs) && io.Integer(def.retrySec) &&
         io.Flag(def.shareDocument) && io.Flag(def.runScript) && io.Text(def.scriptName);
}

class MtfWriter {
 public:
  bool Text(const std::string& text) {
    const std::size_t n = text.size();
    if (n < kLongText) {
      Byte(static_cast<std::uint8_t>(n));
    } else if (n < kHugeText) {
      Byte(0xFF);
      Word(static_cast<std::uint16_t>(n));
    } else {
      Byte(0xFF);
      Word(kHugeMarker);
      // A text of 4 GiB or more cannot be written in this form; such a
      // text cannot come from a field of the window.
      Dword(static_cast<std::uint32_t>(n));
    }
    out_.append(text);
    return true;
  }
  bool Integer(std::int32_t value) {
    Dword(static_cast<std::uint32_t>(value));
    return true;
  }
  bool Flag(bool on) { return Integer(on ? 1 : 0); }

  std::string Take() && { return std::move(out_); }

 private:
  void Byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void Word(std::uint16_t w) {
    Byte(static_cast<std::uint8_t>(w & 0xFF));
    Byte(static_cast<std::uint8_t>(w >> 8));
  }
  void Dword(std::uint32_t d) {
    Word(static_cast<std::uint16_t>(d & 0xFFFF));
    Word(static_cast<std::uint16_t>(d >> 16));
  }

  std::string out_;
};

class MtfReader {
 public:
  explicit MtfReader(std::string_view bytes) : in_(bytes) {}

  // Any of the three length forms is taken, also one longer than needed.
  bool Text(std::string& text) {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    std::uint64_t n = b;
    if (b == 0xFF) {
      std::uint16_t w = 0;
      if (!Word(w)) return false;
      n = w;
      // 65534 after the byte 255 is not a length of this format.
      if (w == kHugeText) return false;
      if (w == kHugeMarker) {
        std::uint32_t d = 0;
        if (!Dword(d)) return false;
        n = d;
      }
    }
    // Checked before anything is allocated: a length is never trusted.
    if (n > in_.size()) return false;
    text.assign(in_.substr(0, static_cast<std::size_t>(n)));
    in_.remove_prefix(static_cast<std::size_t>(n));
    return true;
  }
  bool Integer(std::int32_t& value) {
    std::uint32_t d = 0;
    if (!Dword(d)) return false;
    value = static_cast<std::int32_t>(d);
    return true;
  }
  // Written as 0 or 1; any other value counts as on.
  bool Flag(bool& on) {
    std::int32_t v = 0;
    if (!Integer(v)) return false;
    on = v != 0;
    return true;
  }

 private:
  bool Byte(std::uint8_t& b) {
    if (in_.empty()) return false;
    b = static_cast<std::uint8_t>(in_.front());
    in_.remove_prefix(1);
    return true;
  }
  bool Word(std::uint16_t& w) {
    std::uint8_t lo = 0, hi = 0;
    if (!Byte(lo) || !Byte(hi)) return false;
    w = static_cast<std::uint16_t>(lo | (hi << 8));
    return true;
  }
  bool Dword(std::uint32_t& d) {
    std::uint16_t lo = 0, hi = 0;
    if (!Word(lo) || !Word(hi)) return false;
    d = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
    return true;
  }

  std::string_view in_;
};

}  // namespace

Result<LoadDefinition> ReadMtf(std::string_view bytes) {
  MtfReader reader(bytes);
  LoadDefinition def;
  if (!WalkMtf(reader, def)) return Status::Fail(kMtfOpenFailedText);
  return def;
}

std::string WriteMtf(const LoadDefinition& def) {
  MtfWriter writer;
  (void)WalkMtf(writer, def);
  return std::move(writer).Take();
}

Result<LoadDefinition> LoadMtfFile(const std::filesystem::path& path) {
  Result<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return bytes.status();
  return ReadMtf(*bytes);
}

Status SaveMtfFile(const std::filesystem::path& path, const LoadDefinition& def) {
  return WriteFileAtomically(path, WriteMtf(def));
}

bool CanStart(const LoadDefinition& def, bool running) {
  return !running && !def.documentPath.empty() && !def.hostAddress.empty() && def.hostPort != 0;
}

Result<std::int32_t> CheckStationCount(long long value) {
  if (value < kMinStationCount || value > kMaxStationCount)
    return Status::Fail(kStationCountRangeText);
  return static_cast<std::int32_t>(value);
}

}  // namespace tarvo
