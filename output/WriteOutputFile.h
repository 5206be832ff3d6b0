// Writes one output file in full.
#pragma once

#include <cstdint>

#include "platform/Utf16Text.h"

// Creates or cuts `path` and writes `byteCount` bytes from `bytes` with a
// single write. Fails with "Cannot create output" when the file cannot be
// opened and with "Incomplete output" when fewer bytes were written or the
// close failed. The file is always closed; nothing is removed.
void writeOutputFile(const Utf16Text& path, const void* bytes, std::uint64_t byteCount);
