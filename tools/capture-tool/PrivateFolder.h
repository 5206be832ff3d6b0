// A private folder (mode 0700, a name no one else has) made under a parent
// folder, removed with all it holds when it goes.
#pragma once

#include <filesystem>

namespace capturetool {

class PrivateFolder {
public:
    // Makes PARENT/PREFIX-XXXXXX. Throws std::runtime_error when it cannot.
    PrivateFolder(const std::filesystem::path& parent, const char* prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace capturetool
