// An open TIFF file, closed when it goes out of scope. libtiff's errors for
// this file are kept (the first one) instead of printed, so that the caller
// can put them into its own message; of its warnings only libjpeg's are
// kept (the first one), the rest are dropped.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace imaging {

class ImageInput;

class TiffFile {
public:
    // mode "r" or "w". Throws ImageError when the file cannot be opened.
    TiffFile(const std::filesystem::path& path, const char* mode);
    // For reading `input`, which must outlive this. libtiff makes no single
    // allocation larger than what a file of this size can need (its strip
    // tables, one strip decoded). Throws ImageError.
    explicit TiffFile(const ImageInput& input);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    [[nodiscard]] TIFF* get() const { return tiff_; }
    // libtiff's first error for this file, or "" when it reported none.
    [[nodiscard]] const std::string& error() const { return error_; }
    // libjpeg's first warning while it decoded this file's JPEG-compressed
    // strips or tiles, or "" when there was none. libjpeg warns of corrupt
    // or missing data that it papers over (with gray, or by skipping bytes)
    // and goes on, so a warning means the pixels are not the file's.
    [[nodiscard]] const std::string& jpegWarning() const { return jpegWarning_; }
    // Closes the file (for a written one, flushes it); false when that failed.
    bool close();

private:
    static int onError(TIFF*, void* self, const char* module, const char* format, va_list arguments);
    static int onWarning(TIFF*, void* self, const char* module, const char* format, va_list arguments);

    // Where libtiff reads `input_` from.
    struct Client {
        const ImageInput* input = nullptr;
        std::uint64_t offset = 0;
    };

    bool writing_ = false;
    std::string error_;
    std::string jpegWarning_;
    Client client_;
    TIFF* tiff_ = nullptr;
};

} // namespace imaging
