/*
 * Opens and closes TIFF files through libtiff and collects its messages in the object instead of
 * letting them be printed. One constructor opens a path; the other reads an ImageInput through
 * callbacks that keep their position in client_. libtiff holds pointers to this object, so it must
 * stay at its address while the file is open, and a given ImageInput must outlive it.
 */
#include "tools/imaging/TiffFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/imaging/ImageError.h"
#include "tools/imaging/ImageInput.h"

namespace imaging {
namespace {

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

TiffFile::TiffFile(const std::filesystem::path& path, const char* mode) : writing_(mode[0] == 'w') {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        throw ImageError("cannot open " + path.string() + ": out of memory");
    }
    // The handlers go into the options before the file is opened, so that error_ can already
    // explain a failed open.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffFile::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffFile::onWarning, this);
    tiff_ = TIFFOpenExt(path.string().c_str(), mode, options.get());
    // The destructor does not run when a constructor throws, but there is no handle to close here.
    if (tiff_ == nullptr) {
        throw ImageError((mode[0] == 'r' ? "cannot read TIFF " : "cannot create TIFF ") + path.string() +
                         (error_.empty() ? std::string() : ": " + error_));
    }
}

TiffFile::TiffFile(const ImageInput& input) {
    client_.input = &input;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        throw ImageError("cannot read " + input.name() + ": out of memory");
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffFile::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffFile::onWarning, this);
    // Caps a single allocation by libtiff in proportion to the file: 10 MiB allow 320 + 256 = 576
    // MiB, so a small file cannot ask for any amount through its tags.
    const std::uint64_t most = input.size() * 32 + (std::uint64_t{256} << 20);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(most));
    auto read = [](thandle_t handle, void* to, tmsize_t count) -> tmsize_t {
        auto* client = static_cast<Client*>(handle);
        if (count < 0) return -1;
        try {
            const std::size_t got = client->input->readAt(client->offset, to, static_cast<std::size_t>(count));
            client->offset += got;
            return static_cast<tmsize_t>(got);
        } catch (const ImageError&) {
            return -1;
        }
    };
    auto write = [](thandle_t, void*, tmsize_t) -> tmsize_t { return -1; };
    auto seek = [](thandle_t handle, toff_t offset, int whence) -> toff_t {
        auto* client = static_cast<Client*>(handle);
        // Any other `whence` counts from 0. A position past the end is accepted, and readAt then
        // gives 0 bytes.
        const std::uint64_t base = whence == SEEK_CUR ? client->offset : whence == SEEK_END ? client->input->size() : 0;
        client->offset = base + offset;
        return client->offset;
    };
    // Closes nothing, because the input belongs to the caller.
    auto close = [](thandle_t) -> int { return 0; };
    auto size = [](thandle_t handle) -> toff_t { return static_cast<Client*>(handle)->input->size(); };
    // 0 says the file cannot be mapped into memory, so libtiff uses the read and seek callbacks.
    auto map = [](thandle_t, void**, toff_t*) -> int { return 0; };
    auto unmap = [](thandle_t, void*, toff_t) {};
    tiff_ = TIFFClientOpenExt(input.name().c_str(), "r", &client_, read, write, seek, close, size, map, unmap,
                              options.get());
    if (tiff_ == nullptr) {
        throw ImageError("cannot read TIFF " + input.name() + (error_.empty() ? std::string() : ": " + error_));
    }
}

TiffFile::~TiffFile() {
    close();
}

// Reports the outcome on the first call only; later ones, the destructor's among them, find no
// handle and return true. A writer should therefore call this itself, since the destructor drops
// the result.
bool TiffFile::close() {
    if (tiff_ == nullptr) {
        return true;
    }
    // Flushed separately because TIFFClose returns nothing, and a failed last write would go
    // unnoticed.
    const bool clean = !writing_ || TIFFFlush(tiff_) == 1;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    // An error recorded at any time since opening makes this false, even if the flush went well.
    return clean && error_.empty();
}

int TiffFile::onError(TIFF*, void* self, const char* module, const char* format, va_list arguments) {
    auto* file = static_cast<TiffFile*>(self);
    // The first error is kept, since those after it are often only its consequences.
    if (file != nullptr && file->error_.empty()) {
        char text[300];
        // Longer messages are cut to 299 characters and the ending zero.
        std::vsnprintf(text, sizeof text, format, arguments);
        file->error_ = module != nullptr && module[0] != '\0' ? std::string(module) + ": " + text : text;
    }
    return 1; // handled: not printed
}

int TiffFile::onWarning(TIFF*, void* self, const char* module, const char* format, va_list arguments) {
    auto* file = static_cast<TiffFile*>(self);
    // libtiff passes libjpeg's own messages on under this module's name.
    if (file != nullptr && file->jpegWarning_.empty() && module != nullptr && std::strcmp(module, "JPEGLib") == 0) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, arguments);
        file->jpegWarning_ = text;
    }
    return 1; // handled: not printed
}

} // namespace imaging
