#include "tools/capture-tool/ShownPaths.h"

#include <mutex>

namespace capturetool {

namespace {
std::mutex shownMutex;
std::string heldShown;
std::string nameShown;
} // namespace

void showHeldPathAs(const std::filesystem::path& held, const std::filesystem::path& shown) {
    const std::lock_guard<std::mutex> lock(shownMutex);
    heldShown = held.string();
    nameShown = shown.string();
}

std::string withShownPaths(const std::string& text) {
    const std::lock_guard<std::mutex> lock(shownMutex);
    if (heldShown.empty()) return text;
    std::string shown;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(heldShown, from)) != std::string::npos; from = at + heldShown.size()) {
        shown.append(text, from, at - from).append(nameShown);
    }
    return shown.append(text, from);
}

} // namespace capturetool
