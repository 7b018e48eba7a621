// The reserved pseudo-field names that read and set message-level values
// ("#MSG-LENGTH", the envelope's source, destination, fail word, ...). They
// are not document fields: looking one up gives a CONSTANT definition from a
// fixed table, and their field instances never contribute bytes.
#pragma once

#include <string_view>

#include "model/field_def.h"

namespace tarvo {

inline constexpr std::string_view kMsgLength = "#MSG-LENGTH";
inline constexpr std::string_view kMsgSource = "#MSG-SOURCE";
inline constexpr std::string_view kMsgDestination = "#MSG-DESTINATION";
inline constexpr std::string_view kMsgName = "#MSG-NAME";
inline constexpr std::string_view kMsgSeqNum = "#MSG-SEQ-NUM";
inline constexpr std::string_view kMsgFail = "#MSG-FAIL";
inline constexpr std::string_view kMsgTimestamp = "#MSG-TIMESTAMP";
inline constexpr std::string_view kMsgWord = "#MSG";

// The definition of a pseudo-field name (exact, upper case), or nullptr.
[[nodiscard]] const FieldDef* FindPseudoField(std::string_view name) noexcept;

}  // namespace tarvo
