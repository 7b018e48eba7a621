// A token definition: the layout of one token of a token buffer field.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

struct TokenDef {
  std::string tokenBuffer;   // the TOKENBUFFER field it belongs to
  std::string id;            // token ID, 1 to 10 characters
  std::string name;          // display name
  std::string templateName;  // lays out the token's data

  // The document keys tokens by buffer field and ID, so the same ID may be
  // defined for several buffers.
  [[nodiscard]] static std::string Key(std::string_view tokenBuffer, std::string_view id) {
    std::string key;
    key.reserve(tokenBuffer.size() + 1 + id.size());
    key.append(tokenBuffer).append(1, ' ').append(id);
    return key;
  }
  [[nodiscard]] std::string Key() const { return Key(tokenBuffer, id); }

  friend bool operator==(const TokenDef&, const TokenDef&) = default;
};

}  // namespace tarvo
