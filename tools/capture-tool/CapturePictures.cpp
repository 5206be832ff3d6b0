#include "tools/capture-tool/CapturePictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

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

// The strips' files one after the other while the strips are still being
// captured: each is opened, and its size checked, once its strip ended,
// when the encoder first asks for its rows.
class StripFiles {
public:
    StripFiles(const std::vector<std::filesystem::path>& paths, const std::vector<std::uint64_t>& sizes,
               const std::function<void(std::size_t)>& waitForStrips)
        : waitForStrips_(waitForStrips) {
        std::uint64_t start = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            files_.push_back({paths[i], {}, start, sizes[i]});
            start += sizes[i];
        }
    }

    void read(std::uint64_t offset, std::uint8_t* into, std::uint64_t count) const {
        for (std::size_t i = 0; i < files_.size() && count > 0; ++i) {
            const File& file = files_[i];
            if (offset >= file.start + file.size) {
                continue;
            }
            const std::uint64_t take = std::min(count, file.start + file.size - offset);
            readAll(opened(i), file.path, offset - file.start, into, take);
            into += take;
            offset += take;
            count -= take;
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
        std::uint64_t size;  // what its strip's rows hold
    };

    // The descriptor of file `i`, its strip waited for and the file opened the first time.
    int opened(std::size_t i) const {
        waitForStrips_(i + 1);
        const std::lock_guard<std::mutex> lock(mutex_);
        File& file = files_[i];
        if (!file.fd) {
            toolcommon::UniqueDescriptor fd(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd) {
                throw std::runtime_error("cannot read " + file.path.string() + ": " + std::strerror(errno));
            }
            struct stat status {};
            if (::fstat(fd.get(), &status) != 0) {
                throw std::runtime_error("cannot read the size of " + file.path.string() + ": " + std::strerror(errno));
            }
            if (static_cast<std::uint64_t>(status.st_size) != file.size) {
                throw std::runtime_error(file.path.string() + " holds " + std::to_string(status.st_size) +
                                         " bytes, not " + std::to_string(file.size));
            }
            file.fd = std::move(fd);
        }
        return file.fd.get();
    }

    static void readAll(int fd, const std::filesystem::path& path, std::uint64_t at, std::uint8_t* into,
                        std::uint64_t count) {
        while (count > 0) {
            const ssize_t got = ::pread(fd, into, static_cast<std::size_t>(count), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                throw std::runtime_error("cannot read " + path.string() + ": " +
                                         (got < 0 ? std::strerror(errno) : "it ended early"));
            }
            into += got;
            at += static_cast<std::uint64_t>(got);
            count -= static_cast<std::uint64_t>(got);
        }
    }

    std::function<void(std::size_t)> waitForStrips_;
    mutable std::mutex mutex_; // guards the descriptors
    mutable std::vector<File> files_;
};

using ReadBytes = std::function<void(std::uint64_t offset, std::uint8_t* into, std::uint64_t count)>;
using CreateFile = std::function<toolcommon::UniqueFile(const std::filesystem::path&)>;

toolcommon::UniqueFile createPlainly(const std::filesystem::path& path) {
    return toolcommon::UniqueFile(std::fopen(path.string().c_str(), "wb"));
}

// Writes the picture of the bytes `read` gives, and gives its size and checksum as it was written.
verify::FileDigest writePicture(const ReadBytes& read, const CreateFile& create, const std::filesystem::path& picture,
                                std::uint32_t width, std::uint32_t height, imaging::FastPngColour colour,
                                std::uint64_t bytesPerPixel) {
    const std::uint64_t rowBytes = bytesPerPixel * width;
    toolcommon::UniqueFile file = create(picture);
    if (!file) {
        throw std::runtime_error("cannot create " + picture.string() + ": " + std::strerror(errno));
    }
    verify::Xxh128 digest;
    std::uint64_t written = 0;
    imaging::writeFastPng(
        std::move(file), picture, width, height, colour,
        [&](std::uint32_t first, std::uint32_t end, std::uint8_t* into) {
            read(rowBytes * first, into, rowBytes * (end - first));
        },
        [&](const std::uint8_t* bytes, std::size_t size) {
            digest.update(bytes, size);
            written += size;
        });
    return {written, digest.hex()};
}

// Both pictures side by side, the selection's on a thread of its own; when
// either fails, neither stays: a cut one would pass for the capture's, and
// the folder is then the capture without its pictures.
CapturePictures writeBoth(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                          const ReadBytes& source, const ReadBytes& mask, const CreateFile& create) {
    CapturePictures pictures{folder / "source.png", folder / "selection.png", {}, {}};
    std::future<verify::FileDigest> selection =
        std::async(std::launch::async, writePicture, std::cref(mask), std::cref(create), pictures.selection, width,
                   height, imaging::FastPngColour::gray, 1);
    std::exception_ptr sourceFailure;
    try {
        pictures.sourceDigest =
            writePicture(source, create, pictures.source, width, height, imaging::FastPngColour::rgba, 4);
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
        std::error_code ignored;
        std::filesystem::remove(pictures.source, ignored);
        std::filesystem::remove(pictures.selection, ignored);
        std::rethrow_exception(failure);
    }
    return pictures;
}

} // namespace

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height) {
    return writeCapturePictures(folder, width, height, {folder / "source.rgba"}, {folder / "selection.mask"});
}

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::filesystem::path>& sourceParts,
                                     const std::vector<std::filesystem::path>& maskParts) {
    // Opened, and their sizes checked, before either picture is begun (the selection's failure told first).
    const JoinedFiles mask(maskParts, std::uint64_t{width} * height);
    const JoinedFiles source(sourceParts, std::uint64_t{4} * width * height);
    return writeBoth(
        folder, width, height,
        [&](std::uint64_t offset, std::uint8_t* into, std::uint64_t count) { source.read(offset, into, count); },
        [&](std::uint64_t offset, std::uint8_t* into, std::uint64_t count) { mask.read(offset, into, count); },
        createPlainly);
}

CapturePictures writeCapturePictures(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::filesystem::path>& sourceParts,
                                     const std::vector<std::filesystem::path>& maskParts,
                                     const StripsAsTheyCome& strips) {
    std::vector<std::uint64_t> sourceSizes;
    std::vector<std::uint64_t> maskSizes;
    for (const std::uint32_t rows : strips.stripRows) {
        sourceSizes.push_back(std::uint64_t{4} * width * rows);
        maskSizes.push_back(std::uint64_t{width} * rows);
    }
    const StripFiles source(sourceParts, sourceSizes, strips.waitForStrips);
    const StripFiles mask(maskParts, maskSizes, strips.waitForStrips);
    return writeBoth(
        folder, width, height,
        [&](std::uint64_t offset, std::uint8_t* into, std::uint64_t count) { source.read(offset, into, count); },
        [&](std::uint64_t offset, std::uint8_t* into, std::uint64_t count) { mask.read(offset, into, count); },
        [&](const std::filesystem::path& path) {
            const auto step = strips.holdStep();
            return createPlainly(path);
        });
}

} // namespace capturetool
