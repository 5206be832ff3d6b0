// A failure to read or write an image file; the message names the file and
// what is wrong with it, in one line.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace imaging {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file of `format` (PNG, JPEG, TIFF) that its library could not read to
// its end: what the library said is of no use to the person who has it.
inline ImageError damagedOrTruncated(const char* format, const std::filesystem::path& path) {
    return ImageError("the " + std::string(format) + " file " + path.string() + " is damaged or truncated");
}

} // namespace imaging
