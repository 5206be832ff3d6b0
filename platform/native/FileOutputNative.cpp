// Natively the UTF-16 path is converted to UTF-8, the file system's encoding
// here, and opened with fopen.
#include "platform/FileOutput.h"
#include "platform/native/Utf8FileNames.h"

std::FILE* openFileForWriting(const Utf16Text& path) {
    const auto utf8 = utf8FileName(path);
    if (!utf8) {
        return nullptr;
    }
    return std::fopen(utf8->c_str(), "wb");
}
