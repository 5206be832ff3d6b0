// One line of cause and remedy under a module refusal whose message leaves
// the user without a next step: the module's message stays as it is, and
// this line says what in the image made it refuse and what to do about it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/document/DocumentFile.h"

namespace capturetool {

// The line for the module's `message` about `doc`, decoded from `image`;
// empty when there is nothing to add.
std::string refusalAdvice(const std::string& message, const document::ImageDocument& doc,
                          const std::filesystem::path& image);

// The colour space an ICC profile declares in its header (bytes 16 to 19),
// as its four characters ("RGB ", "CMYK", "GRAY"); empty when the profile is
// too short to have one.
std::string profileColourSpace(const std::vector<std::uint8_t>& icc);

} // namespace capturetool
