// A small tmpfs mounted on a folder of its own for one test, to make a file
// system full, without free inodes or read-only; unmounted when it goes.
// Mounting needs the right to (root in a container that allows it): a test
// asks `mounted()` and skips with `why()` when it is not.
#pragma once

#include <filesystem>
#include <string>

class TmpfsMount {
public:
    // `options` as mount(8) takes them, for example "size=1m,nr_inodes=16" or
    // "ro"; on `where` (made when missing), else on a fresh temporary folder.
    explicit TmpfsMount(const std::string& options, const std::filesystem::path& where = {});
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] const std::string& why() const { return why_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string why_;
};
