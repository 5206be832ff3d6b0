// A size in bytes as people read it.
#pragma once

#include <cstdint>
#include <string>

namespace capturetool {

// "318.2 MB" (decimal units, as file managers show sizes)
std::string describeBytes(std::uint64_t bytes);

} // namespace capturetool
