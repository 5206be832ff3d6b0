// The path of one output file: the directory text as the request gave it, a
// separator, and the file's name.
//
// The separator is "/", added even after a directory that already ends in
// one. Windows reads "/" like "\" in every path that it normalises, but a
// path that begins with the extended-length prefix "\\?\" goes to the file
// system as it stands: there "/" would be part of the name, which no file
// may have, so after that prefix the separator is "\".
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/Utf16Text.h"

inline bool hasExtendedLengthPrefix(const Utf16Text& directory) {
    constexpr Utf16Unit prefix[] = {'\\', '\\', '?', '\\'};
    return directory.size() >= std::size(prefix) && std::equal(std::begin(prefix), std::end(prefix), directory.begin());
}

// `fileName` is ASCII.
inline Utf16Text outputFilePath(const Utf16Text& directory, std::string_view fileName) {
    Utf16Text path;
    path.reserve(directory.size() + 1 + fileName.size());
    path += directory;
    path += hasExtendedLengthPrefix(directory) ? Utf16Unit{'\\'} : Utf16Unit{'/'};
    path.append(fileName.begin(), fileName.end());
    return path;
}
