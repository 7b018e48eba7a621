// Seams through which the message rules plug into the engine without the
// engine depending on them: field groups applied while a message is built, and
// token buffers placed and decoded inside messages. Without a handler the
// engine reports that the feature is not available and fails the step.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvo {

class FieldDef;
class FieldInstance;
class MessageInstance;

// The caller's set of field groups by name, holding whatever values a capture
// put into them (working copies).
class FieldGroupSet {
 public:
  virtual ~FieldGroupSet() = default;
  [[nodiscard]] virtual bool Contains(std::string_view group) const = 0;
  // Applies the group's actions to a message being built (replace phase).
  virtual void Apply(std::string_view group, MessageInstance& message) = 0;
};

// Places and decodes the contents of TOKENBUFFER fields. The contents live in
// the field instance's embedded message instance; a handler may keep its own
// per-buffer state elsewhere.
class TokenBufferHandler {
 public:
  virtual ~TokenBufferHandler() = default;
  // Fills field.embedded for a message being built.
  virtual bool Build(const FieldDef& def, FieldInstance& field, MessageInstance& owner) = 0;
  // Decodes the tokens in data[offset, limit) into field.embedded; `consumed`
  // receives the bytes used.
  virtual bool Decode(const FieldDef& def, FieldInstance& field, MessageInstance& owner,
                      std::string_view data, std::size_t offset, std::size_t limit,
                      std::size_t& consumed) = 0;
  // Recomputes the buffer header's count and length. False (after
  // reporting it) when a length or the count does not fit its field.
  virtual bool RecomputeHeader(FieldInstance& field, MessageInstance& owner) = 0;
  // Finishes the buffer's contents after the message's presence is settled;
  // false as RecomputeHeader.
  virtual bool Finish(FieldInstance& field, MessageInstance& owner) = 0;
  // Gives `target` every token of `source` (a reference message's buffer).
  virtual void CopyTokens(FieldInstance& target, const FieldInstance& source, MessageInstance& owner) = 0;
};

struct EngineHooks {
  TokenBufferHandler* tokenBuffers = nullptr;
};

}  // namespace tarvo
