// The registration resources under test. In the Windows build they are read
// from QuillbrookvantixNative.8be as the host reads them (LoadLibraryW, then
// FindResourceExW for language neutral, LoadResource, SizeofResource,
// LockResource); natively they are the bytes the build generated for the
// module.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr unsigned registrationResourceId = 16000;

// "PIPL" or "AETE", ID 16000; throws (and so fails the test) when it cannot
// be found.
std::vector<std::uint8_t> registrationResource(std::string_view type);

// The bytes the generator wrote into the build tree (both builds).
std::vector<std::uint8_t> generatedResource(std::string_view type);

// A file the generator wrote beside them, by its name ("Registration.rc").
std::vector<std::uint8_t> generatedFile(std::string_view name);

#if defined(_WIN32)
#include <optional>

// The module's resource of this type and ID in language neutral, as the
// host reads it; nothing when FindResourceExW finds none.
std::optional<std::vector<std::uint8_t>> moduleResource(std::string_view type, unsigned id);

// Whether the module exports a function under exactly this name.
bool moduleExports(const char* name);
#endif
