// What qbv-verify prints of its folders: a verdict line for each, prefixed
// with the folder's name and followed by its problems, or one JSON object
// for the whole run (its fields are listed in tools/README.md).
#pragma once

#include <string>
#include <vector>

#include "tools/verify/CaptureFolder.h"

namespace verify {

struct FolderVerdict {
    std::string folder; // as given on the command line
    CaptureVerdict verdict;
};

// "DIR: consistent, every file matches its checksum: a W x H capture", or
// "DIR: not consistent" and a line for each problem, indented.
std::string verdictLines(const FolderVerdict& folder);

// {"program": ..., "version": ..., "consistent": ALL, "folders": [...]}, one line.
std::string verdictsJson(const std::vector<FolderVerdict>& folders, const std::string& version);

} // namespace verify
