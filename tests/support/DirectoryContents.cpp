#include "tests/support/DirectoryContents.h"

#include "tests/support/TempDirectory.h"

namespace fs = std::filesystem;

DirectoryContents directoryContents(const fs::path& directory) {
    DirectoryContents contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::string name = utf8Path(entry.path().filename());
        // symlink_status: a link named like an output file is reported as what
        // it is, and its target is never read.
        if (fs::is_regular_file(entry.symlink_status())) {
            contents[name] = readFileBytes(entry.path());
        } else {
            contents[name] = notARegularFile;
        }
    }
    return contents;
}

std::string describe(const DirectoryContents& contents) {
    std::string text;
    for (const auto& [name, bytes] : contents) {
        text += "  " + name + ": " + std::to_string(bytes.size()) + " bytes";
        if (bytes.size() <= 64) {
            text += " \"" + std::string(bytes.begin(), bytes.end()) + "\"";
        }
        text += "\n";
    }
    return text.empty() ? "  (empty)\n" : text;
}
