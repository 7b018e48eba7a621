// Simulation documents from arbitrary bytes: the predecessor-format check,
// the legacy string reader, and the XML reader. Whatever loads is saved and
// loaded again; our own output must always load, and from the second
// generation on saving must be stable (the first save may turn a keyword the
// table does not know into "UNKNOWN" and a reload turns that into 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/legacy_archive.h"
#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace {

using namespace tarvo;

bool SameDefinitions(const CTarvoDoc& a, const CTarvoDoc& b) {
  return a.VersionText() == b.VersionText() && a.PpdName() == b.PpdName() &&
         a.DestSymProcess() == b.DestSymProcess() && a.SimulateStation() == b.SimulateStation() &&
         a.Options() == b.Options() && a.Comms() == b.Comms() && a.Fields() == b.Fields() &&
         a.Templates() == b.Templates() && a.FieldGroups() == b.FieldGroups() &&
         a.Conditions() == b.Conditions() && a.Messages() == b.Messages() &&
         a.DescriptionTables() == b.DescriptionTables() && a.Tokens() == b.Tokens() &&
         a.TokenBufferFieldName() == b.TokenBufferFieldName();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Every legacy string in a row, as the predecessor reader would meet them;
  // each read consumes at least one byte, so this ends.
  std::size_t pos = 0;
  while (auto s = ReadLegacyArchiveString(input, pos)) {
    for (std::size_t i = 0; i < s->CharCount(); ++i) (void)s->CharAt(i);
  }

  NullNotifier notifier;
  CTarvoDoc first;
  if (!first.LoadFromBytes(input, notifier)) return 0;

  const std::string saved1 = first.SaveToString();
  CTarvoDoc second;
  if (!second.LoadFromBytes(saved1, notifier)) std::abort();
  const std::string saved2 = second.SaveToString();
  CTarvoDoc third;
  if (!third.LoadFromBytes(saved2, notifier)) std::abort();
  if (third.SaveToString() != saved2) std::abort();
  if (!SameDefinitions(second, third)) std::abort();
  return 0;
}
