// UTF-8 text to the UTF-16 that the Windows API takes.
#pragma once

#include <string>

std::wstring utf8ToWide(const std::string& text);
