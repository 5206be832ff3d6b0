// What a calling script does to a folder's path before it sends it as
// 'pDir': the UTF-8 bytes with every byte outside A-Z a-z 0-9 - . _ ~ /
// written as %XX (upper-case digits). The result is ASCII, so it passes any
// code page unchanged, and the separators stay readable.
#pragma once

#include <string>

namespace simhost {

std::string percentEncode(const std::string& utf8);

} // namespace simhost
