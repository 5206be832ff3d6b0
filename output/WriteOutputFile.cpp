/*
 * Sends one buffer to a file through C stdio and turns each failure into a CaptureFailure.
 */
#include "output/WriteOutputFile.h"

#include <cstddef>
#include <cstdio>

#include "common/CaptureFailure.h"
#include "platform/FileOutput.h"

void writeOutputFile(const Utf16Text& path, const void* bytes, std::uint64_t byteCount) {
    std::FILE* file = openFileForWriting(path);
    if (file == nullptr) {
        throw CaptureFailure("Cannot create output");
    }
    const auto count = static_cast<std::size_t>(byteCount);
    const std::size_t written = std::fwrite(bytes, 1, count, file);
    // Closed before the check, so a short write still releases the file.
    const bool closed = std::fclose(file) == 0;
    if (written != count || !closed) {
        throw CaptureFailure("Incomplete output");
    }
}
