// The pieces of a refusal that tells what a file is and how to convert it:
// the image's kind in words, a shell word for a path, and a name for the
// converted copy beside it.
#pragma once

#include <filesystem>
#include <string>

#include "tools/document/DocumentFile.h"

namespace imaging {

// "16-bit grayscale", "8-bit RGB with transparency", "8-bit CMYK".
std::string imageKind(const document::ImageDocument& doc);

// `text` as one word of a POSIX shell: as it is when it holds only letters,
// digits and "_./+,:=@%-", else in single quotes.
std::string shellWord(const std::string& text);

// A name beside `image` for its converted copy: mask.tif -> mask<suffix>.png.
// A file read from a stream ("-", or a pipe under /dev or /proc, as process
// substitution gives) has no folder of its own: the copy goes into the
// current folder as <fallback><suffix>.png.
std::string convertedCopyName(const std::filesystem::path& image, const std::string& suffix,
                              const std::string& fallback);

} // namespace imaging
