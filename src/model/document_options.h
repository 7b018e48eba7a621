// Per-document switches that change how the engine reads and writes bytes.
// Every message instance uses the options of the document it was built or
// decoded with; they are never process-wide.
#pragma once

namespace tarvo {

struct DocumentOptions {
  bool conditionFirst = false;      // CONDITION_FIRST
  bool useUnsigned = false;         // USE_UNSIGNED
  bool tokenLengthWord = false;     // TOKEN_LENGTH_WORD
  bool xmlEyeCatcher = false;       // XMLEYECATCHER
  bool doNotCountHdrToken = false;  // DONOT_COUNT_HDR_TOKEN

  friend bool operator==(const DocumentOptions&, const DocumentOptions&) = default;
};

}  // namespace tarvo
