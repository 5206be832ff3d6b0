// The benchmark's files by UTF-8 path: written whole through the same runtime
// calls as the module's own output (natively fopen, on Windows _wfopen), read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One open, one write of all bytes, one close; false when any of them fails.
bool writeWholeFile(const std::string& path, const void* bytes, std::size_t count);

// The file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// Removes the file if it exists.
void removeFile(const std::string& path);
