/*
 * Keeps the pseudo-field definitions in one static table, built on first use, and answers lookups
 * by name, so the pointers it returns stay valid for the rest of the program.
 */
#include "engine/pseudo_field.h"

#include <array>

namespace tarvo {
namespace {

FieldDef MakePseudo(std::string_view name, Representation rep, std::uint16_t length, bool numeric) {
  FieldDef d;
  d.name = std::string(name);
  d.type = FieldType::CONSTANT;
  d.representation = rep;
  d.length = length;
  d.numeric = numeric;
  return d;
}

const std::array<FieldDef, 8>& Table() {
  static const std::array<FieldDef, 8> table = {
      MakePseudo(kMsgLength, Representation::NUMERIC, 2, true),
      MakePseudo(kMsgSource, Representation::ASCII, 16, false),
      MakePseudo(kMsgDestination, Representation::ASCII, 16, false),
      MakePseudo(kMsgName, Representation::ASCII, 40, false),
      MakePseudo(kMsgSeqNum, Representation::NUMERIC, 4, true),
      MakePseudo(kMsgFail, Representation::NUMERIC, 2, true),
      MakePseudo(kMsgTimestamp, Representation::ASCII, 30, true),
      MakePseudo(kMsgWord, Representation::NUMERIC, 2, true),
  };
  return table;
}

}  // namespace

const FieldDef* FindPseudoField(std::string_view name) noexcept {
  // Names shorter than four characters or not starting with '#' skip the scan of the eight
  // entries; the comparison is exact, so case matters.
  if (name.size() < 4 || name[0] != '#') return nullptr;
  for (const auto& d : Table())
    if (d.name == name) return &d;
  return nullptr;
}

}  // namespace tarvo
