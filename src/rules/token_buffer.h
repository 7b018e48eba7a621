// Token buffers inside messages. A TOKENBUFFER field instance embeds a
// message instance whose fields are, in order:
// - BASE24 only: the header group "HdrTkn" holding "Eye Catcher",
//   "Tokens Count" and "Tokens Length";
// - one group per token, "Token " + ID when added while building and
//   "Tkn " + ID when decoded, whose value text is the token's ID (a lookup by
//   either spelling finds the group, so that one path reaches a token in a
//   sent message and in its echo). Its own
//   message instance holds "Tkn Eye Catcher " + ID (BASE24), "Token ID " + ID,
//   "Token Length " + ID (when the layout has a length), then the fields of the
//   token's template, or "Unknown Token " + ID with the raw data of an ID that
//   has no definition. Data the template does not cover is kept as
//   "Token Filler " + ID, and the byte that pads odd data to whole words as
//   "Token Pad " + ID, so that a decoded buffer is written back byte for byte.
// The groups are the buffer's token list and ID map: nothing else is kept, so
// the list, the map and the name indexes cannot disagree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_hooks.h"
#include "rules/token_codec.h"
#include "utils/result.h"

namespace tarvo {

class FieldDef;
class FieldInstance;
class MessageInstance;

inline constexpr std::string_view kHeaderGroupName = "HdrTkn";
inline constexpr std::string_view kUnknownTokenName = "Unknown Token";

// Texts of the token operations that scripts and tools see.
inline constexpr std::string_view kFieldNotFound = "Field Not Found";
inline constexpr std::string_view kNotATokenBuffer = "Field is not a token buffer";

// The engine's token buffer hook. Stateless: one instance can serve every
// message of a process.
class TokenBufferRules final : public TokenBufferHandler {
 public:
  bool Build(const FieldDef& def, FieldInstance& field, MessageInstance& owner) override;
  bool Decode(const FieldDef& def, FieldInstance& field, MessageInstance& owner, std::string_view data,
              std::size_t offset, std::size_t limit, std::size_t& consumed) override;
  bool RecomputeHeader(FieldInstance& field, MessageInstance& owner) override;
  bool Finish(FieldInstance& field, MessageInstance& owner) override;
  void CopyTokens(FieldInstance& target, const FieldInstance& source, MessageInstance& owner) override;
};

// The process-wide handler (stateless).
[[nodiscard]] TokenBufferRules& DefaultTokenBufferRules();
// Hooks with the token buffer handler set.
[[nodiscard]] EngineHooks RulesEngineHooks();

// ---- Operations on one buffer field instance ----------------------------------
// They recompute the touched token's length and the header; they do not
// finish the whole message (callers that need settled offsets call
// MessageInstance::Recompute).

// Adds the token: BASE24 succeeds without change when the ID is there
// already; OTHERTOKEN fails then. A missing definition reports
// "Error: Unable to find Token %s"; an ID the layout cannot carry reports
// "Error: Invalid Token ID %s".
bool AddToken(FieldInstance& buffer, std::string_view id);
// True when the ID was in the buffer and has been removed.
bool RemoveToken(FieldInstance& buffer, std::string_view id);
// The IDs of the buffer's tokens in buffer order (the header not included).
[[nodiscard]] std::vector<std::string> TokenIds(const FieldInstance& buffer);
// The token group for an ID (given in any form the layout accepts), or null.
[[nodiscard]] FieldInstance* FindTokenGroup(const FieldInstance& buffer, std::string_view id);
// The layout of a buffer field instance (its definition under its document's
// options); nullopt when the definition is missing.
[[nodiscard]] std::optional<TokenWireFormat> BufferFormat(const FieldInstance& buffer);
// Number of fields at the start of a token group that are its header
// (eye catcher, ID, length), for a buffer of this layout.
[[nodiscard]] std::size_t TokenHeaderFieldCount(const TokenWireFormat& f) noexcept;
// True for a field of a token group that is not token data described by a
// definition (header fields, unknown token data, filler, pad).
[[nodiscard]] bool IsTokenStructureField(const FieldInstance& field) noexcept;

// ---- The same by field name, for scripts and tools --------------------------------
// They fail with kFieldNotFound, kNotATokenBuffer or the failure's text.
// After a successful add or remove the message is recomputed.
[[nodiscard]] Status AddTokenByName(MessageInstance& message, std::string_view field, std::string_view id);
// True when the ID was in the buffer and has been removed.
[[nodiscard]] Result<bool> RemoveTokenByName(MessageInstance& message, std::string_view field,
                                             std::string_view id);
[[nodiscard]] Result<std::vector<std::string>> TokenIdsByName(const MessageInstance& message,
                                                              std::string_view field);

}  // namespace tarvo
