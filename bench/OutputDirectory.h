// The directory that the captures of a benchmark run write into: a fresh
// one under a memory-backed place (/dev/shm, under Wine Z:/dev/shm) unless
// the command line names another, removed with its files at the end.
#pragma once

#include <filesystem>
#include <string>

class OutputDirectory {
public:
    // `base` empty: the default place. Throws when the directory cannot be made.
    explicit OutputDirectory(const std::string& base);
    ~OutputDirectory();
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    // UTF-8 path of the directory and of a file in it, '/' separated.
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string file(const char* name) const { return path_ + "/" + name; }
    // The directory as a script sends it: percent-encoded UTF-8.
    [[nodiscard]] std::string encoded() const;
    // The place it was made in, for the report.
    [[nodiscard]] const std::string& base() const { return base_; }

private:
    std::string base_;
    std::string path_;
};

// Where the captures write when the command line names no directory.
std::string defaultOutputBase();
