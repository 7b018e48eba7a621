// Fuzz target: the Guardian object reading the router's replies to its host
// file requests, and the router's side reading the requests. A reply is
// refused when it cannot hold its fields; one that is read never points past
// its bytes, and a read's data is exactly its count. A request that is read
// builds back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comms/zarvel_protocol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto operation : {tarvo::FileOperation::Open, tarvo::FileOperation::Close, tarvo::FileOperation::Read}) {
    const auto reply = tarvo::ParseFileReply(bytes, operation);
    if (!reply) continue;
    Check(size >= tarvo::kFileReplyMinSize);
    const auto count = static_cast<std::int16_t>(reply->number);
    if (operation != tarvo::FileOperation::Read || count <= 0) {
      Check(reply->data.empty());
      continue;
    }
    Check(reply->data.size() == static_cast<std::size_t>(count));
    Check(reply->data.data() == bytes.data() + tarvo::kFileReplyDataOffset);
    Check(tarvo::kFileReplyDataOffset + reply->data.size() <= size);
  }

  const auto request = tarvo::ParseFileRequest(bytes);
  if (!request) return 0;
  Check(request->fileName.size() <= tarvo::kGuardianFileNameMax);
  const auto built = tarvo::BuildFileRequest(*request);
  Check(built.ok() && built->size() == size);
  const auto again = tarvo::ParseFileRequest(*built);
  Check(again.ok() && *again == *request);
  return 0;
}
