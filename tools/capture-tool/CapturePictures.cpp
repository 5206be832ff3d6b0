#include "tools/capture-tool/CapturePictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tools/capture-folder/CaptureFiles.h"
#include "tools/common/UniqueDescriptor.h"
#include "tools/imaging/FastPng.h"

namespace capturetool {
namespace {

// The files one after the other, read where the encoder asks: nothing of
// them is held but the rows being encoded.
class JoinedFiles {
public:
    // Throws std::runtime_error when a file cannot be opened, or when they do
    // not hold `size` bytes together.
    JoinedFiles(const std::vector<std::filesystem::path>& paths, std::uint64_t size) {
        std::uint64_t actual = 0;
        for (const auto& path : paths) {
            toolcommon::UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd) {
                throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
            }
            struct stat status {};
            if (::fstat(fd.get(), &status) != 0) {
                throw std::runtime_error("cannot read the size of " + path.string() + ": " + std::strerror(errno));
            }
            files_.push_back({path, std::move(fd), actual, static_cast<std::uint64_t>(status.st_size)});
            actual += files_.back().size;
        }
        if (actual != size) {
            throw std::runtime_error((paths.size() == 1 ? paths[0].string() + " holds "
                                                        : "the " + std::to_string(paths.size()) + " strips' " +
                                                              paths[0].filename().string() + " files hold ") +
                                     std::to_string(actual) + " bytes, not " + std::to_string(size));
        }
    }

    // `count` bytes from `offset` of the whole into `into`.
    void read(std::uint64_t offset, std::uint8_t* into, std::uint64_t count) const {
        for (const File& file : files_) {
            if (count == 0) {
                return;
            }
            if (offset >= file.start + file.size) {
                continue;
            }
            std::uint64_t at = offset - file.start;
            while (count > 0 && at < file.size) {
                const std::uint64_t want = std::min(count, file.size - at);
                const ssize_t got =
                    ::pread(file.fd.get(), into, static_cast<std::size_t>(want), static_cast<off_t>(at));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    throw std::runtime_error("cannot read " + file.path.string() + ": " +
                                             (got < 0 ? std::strerror(errno) : "it ended early"));
                }
                into += got;
                at += static_cast<std::uint64_t>(got);
                offset += static_cast<std::uint64_t>(got);
                count -= static_cast<std::uint64_t>(got);
            }
        }
        if (count != 0) {
            throw std::runtime_error("cannot read " + files_.back().path.string() + ": it ended early");
        }
    }

private:
    struct File {
        std::filesystem::path path;
        toolcommon::UniqueDescriptor fd;
        std::uint64_t start; // its first byte's offset in the whole
        std::uint64_t size;
    };
    std::vector<File> files_;
};

// Writes the picture, and gives its size and checksum as it was written.
capturefolder::FileDigest writePicture(const std::vector<std::filesystem::path>& raw,
                                       const std::filesystem::path& picture, std::uint32_t width, std::uint32_t height,
                                       imaging::FastPngColour colour, std::uint64_t bytesPerPixel) {
    const std::uint64_t rowBytes = bytesPerPixel * width;
    const JoinedFiles pixels(raw, rowBytes * height);
    capturefolder::Xxh128 digest;
    std::uint64_t written = 0;
    imaging::writeFastPng(
        picture, width, height, colour,
        [&](std::uint32_t first, std::uint32_t end, std::uint8_t* into) {
            pixels.read(rowBytes * first, into, rowBytes * (end - first));
        },
        [&](const std::uint8_t* bytes, std::size_t size) {
            digest.update(bytes, size);
            written += size;
        });
    return {written, digest.hex()};
}

} // namespace

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height) {
    return writeCapturePictures(folder, width, height, {folder / capturefolder::sourceFileName},
                                {folder / capturefolder::maskFileName});
}

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::filesystem::path>& sourceParts,
                                     const std::vector<std::filesystem::path>& maskParts) {
    CapturePictures pictures{
        folder / capturefolder::sourcePictureName, folder / capturefolder::maskPictureName, {}, {}};
    // The two pictures side by side: the selection's on a thread of its own.
    std::future<capturefolder::FileDigest> selection =
        std::async(std::launch::async, writePicture, std::cref(maskParts), pictures.selection, width, height,
                   imaging::FastPngColour::gray, 1);
    std::exception_ptr sourceFailure;
    try {
        pictures.sourceDigest =
            writePicture(sourceParts, pictures.source, width, height, imaging::FastPngColour::rgba, 4);
    } catch (...) {
        sourceFailure = std::current_exception();
    }
    std::exception_ptr failure;
    try {
        pictures.selectionDigest = selection.get(); // waits; the selection's failure is told first
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) failure = sourceFailure;
    if (failure) {
        // Neither picture stays after a failure: a cut one would pass for the
        // capture's, and the folder is then the capture without its pictures.
        std::error_code ignored;
        std::filesystem::remove(pictures.source, ignored);
        std::filesystem::remove(pictures.selection, ignored);
        std::rethrow_exception(failure);
    }
    return pictures;
}

} // namespace capturetool
