/*
 * Flattens a message into FieldListing rows: each level's field instances in order, each embedded
 * instance listed right after its container with the container's path as its dotted prefix.
 */
#include "engine/message_listing.h"

#include "engine/message_instance.h"

namespace tarvo {
namespace {

void ListLevel(const MessageInstance& m, const std::string& prefix, std::vector<FieldListing>& out) {
  for (const auto& f : m.fields()) {
    FieldListing l;
    l.path = prefix.empty() ? f->Key() : prefix + "." + f->Key();
    l.value = f->value;
    l.description = f->description;
    l.offset = f->offset;
    l.length = f->embedded ? f->embedded->ByteSize() : f->bytes.size();
    l.present = f->IsPresent();
    l.pseudo = f->notInData;
    // Copied before l is moved out, because the recursion needs it as the prefix.
    std::string path = l.path;
    out.push_back(std::move(l));
    if (f->embedded) ListLevel(*f->embedded, path, out);
  }
}

}  // namespace

std::vector<FieldListing> ListFields(const MessageInstance& message) {
  std::vector<FieldListing> out;
  ListLevel(message, {}, out);
  return out;
}

}  // namespace tarvo
