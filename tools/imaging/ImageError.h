// A failure to read or write an image file; the message names the file and
// what is wrong with it, in one line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace imaging {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file of `format` (PNG, JPEG, TIFF) that its library could not read to
// its end: what the library said is of no use to the person who has it.
// `why`, when given, is what the decoder itself found wrong.
inline ImageError damagedOrTruncated(const char* format, const std::string& name, const std::string& why = "") {
    return ImageError("the " + std::string(format) + " file " + name + " is damaged or truncated" +
                      (why.empty() ? std::string() : ": " + why));
}

// A sound file of more pixels than a document holds.
ImageError tooLarge(const char* format, const std::string& name, std::uint64_t width, std::uint64_t height);

// A header's claim that the file's bytes cannot hold.
ImageError claimBeyondBytes(const char* format, const std::string& name, std::uint64_t width, std::uint64_t height,
                            std::uint64_t fileBytes);

} // namespace imaging
