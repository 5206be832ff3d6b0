/*
 * Maps a file read-only through the Win32 calls: file, then mapping object, then view. The first
 * two are held by local owners that close them on return and on a throw alike, while the view
 * belongs to the object and is given back by its destructor. System error codes become text for
 * the exception.
 */
#include <windows.h>

#include <string>

#include "tools/document/DocumentFile.h"
#include "tools/document/MappedFile.h"

namespace document {
namespace {

// The system's text for `error`, without its line end.
std::string systemText(DWORD error) {
    // FormatMessageA allocates this buffer itself and LocalFree gives it back. It stays null when
    // the system has no text for the code, which LocalFree accepts, and the message is then such
    // as "error 1234".
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
        result.pop_back();
    }
    return result;
}

DocumentFileError cannotOpen(const std::filesystem::path& path, DWORD error) {
    return DocumentFileError("cannot open document file " + path.string() + ": " + systemText(error));
}

// A handle, closed when it goes.
struct Handle {
    HANDLE value;
    ~Handle() {
        // Both values are tested because the calls fail differently: CreateFileW returns
        // INVALID_HANDLE_VALUE, CreateFileMappingW null.
        if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
};

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    const Handle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    if (file.value == INVALID_HANDLE_VALUE) {
        throw cannotOpen(path, GetLastError());
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.value, &size)) {
        throw cannotOpen(path, GetLastError());
    }
    size_ = static_cast<std::size_t>(size.QuadPart);
    if (size_ == 0) {
        return; // nothing to map (and an empty file cannot be)
    }
    const Handle mapping{CreateFileMappingW(file.value, nullptr, PAGE_READONLY, 0, 0, nullptr)};
    if (mapping.value == nullptr) {
        // The code is read while the exception is being built, before unwinding closes the file
        // handle and could change it.
        throw cannotOpen(path, GetLastError());
    }
    // A length of zero maps from the offset to the end, here the whole file.
    view_ = MapViewOfFile(mapping.value, FILE_MAP_READ, 0, 0, 0);
    if (view_ == nullptr) {
        throw cannotOpen(path, GetLastError());
    }
    // The view keeps the mapping and the file.
}

MappedFile::~MappedFile() {
    if (view_ != nullptr) {
        UnmapViewOfFile(view_);
    }
}

} // namespace document
