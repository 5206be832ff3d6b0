#include "tools/imaging/TiffFile.h"

#include <cstdio>
#include <memory>

#include "tools/imaging/ImageError.h"

namespace imaging {

TiffFile::TiffFile(const std::filesystem::path& path, const char* mode) : writing_(mode[0] == 'w') {
    struct OptionsFree {
        void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
    };
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        throw ImageError("cannot open " + path.string() + ": out of memory");
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffFile::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffFile::onWarning, nullptr);
    tiff_ = TIFFOpenExt(path.string().c_str(), mode, options.get());
    if (tiff_ == nullptr) {
        throw ImageError((mode[0] == 'r' ? "cannot read TIFF " : "cannot create TIFF ") + path.string() +
                         (error_.empty() ? std::string() : ": " + error_));
    }
}

TiffFile::~TiffFile() {
    close();
}

bool TiffFile::close() {
    if (tiff_ == nullptr) {
        return true;
    }
    const bool clean = !writing_ || TIFFFlush(tiff_) == 1;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    return clean && error_.empty();
}

int TiffFile::onError(TIFF*, void* self, const char* module, const char* format, va_list arguments) {
    auto* file = static_cast<TiffFile*>(self);
    if (file != nullptr && file->error_.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, arguments);
        file->error_ = module != nullptr && module[0] != '\0' ? std::string(module) + ": " + text : text;
    }
    return 1; // handled: not printed
}

int TiffFile::onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace imaging
