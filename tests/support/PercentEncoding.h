// What a calling script does to a directory before it sends it: UTF-8 with
// every byte outside the unreserved set written as %XX.
#pragma once

#include <string>

std::string percentEncode(const std::string& utf8);
