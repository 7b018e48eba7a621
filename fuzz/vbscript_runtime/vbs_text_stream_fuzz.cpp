// A text file as the input, read through the stream in small irregular
// chunks (byte 0 picks the chunk size and Unicode mode) with every reading
// operation a script has.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vbscript/runtime/text_stream.h"

namespace {

class MemorySource : public tarvo::vbs::ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size, size_t chunk) : data_(data), size_(size), chunk_(chunk) {}
  long Read(char* buf, size_t cap) override {
    size_t n = std::min({cap, chunk_, size_ - pos_});
    std::copy(data_ + pos_, data_ + pos_ + n, buf);
    pos_ += n;
    return static_cast<long>(n);
  }
  void Close() override { pos_ = size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t chunk_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = (data[0] & 0x3F) + 1;
  bool unicode = (data[0] & 0x40) != 0;
  tarvo::vbs::TextStream ts(std::make_unique<MemorySource>(data + 1, size - 1, chunk), unicode);
  std::string s;
  bool flag = false;
  for (int step = 0; step < 10000; ++step) {
    if (ts.AtEndOfStream(flag) != 0 || flag) break;
    switch (step % 4) {
      case 0: (void)ts.ReadLine(s); break;
      case 1: (void)ts.Read(step % 7, s); break;
      case 2: (void)ts.AtEndOfLine(flag); (void)ts.SkipLine(); break;
      default: (void)ts.Skip(3); break;
    }
  }
  (void)ts.ReadAll(s);
  ts.Close();
  return 0;
}
