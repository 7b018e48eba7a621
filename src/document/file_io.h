// Reading a document file whole, and replacing one without ever leaving a
// half-written file behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace tarvo {

// Documents larger than this are refused rather than read into memory.
inline constexpr std::size_t kMaxDocumentFileSize = 256u * 1024u * 1024u;

// The whole file's bytes, or a failure that says why they could not be read.
[[nodiscard]] Result<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` to a new temporary file in the target's folder, flushes it
// to disk and renames it over the target (a symbolic link is followed, so the
// file it points at is replaced). An existing target keeps its permission
// bits. On failure the temporary file is removed, the target is untouched and
// the failure says why.
[[nodiscard]] Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarvo
