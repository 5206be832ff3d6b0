/*
 * Decides whether a path can be carried by the locale the environment asks for, and words the
 * refusal when it cannot. A path of ASCII alone passes before any locale is looked at. For another
 * path the locale is built from the environment and freed again, so the process's own locale is
 * neither read nor changed.
 */
#include "tools/capture-tool/LocaleProblem.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>

#include "tools/common/UniqueResource.h"

namespace capturetool {
namespace {

struct LocaleTraits {
    using Handle = locale_t;
    static constexpr locale_t empty = static_cast<locale_t>(nullptr);
    static int close(locale_t locale) noexcept {
        ::freelocale(locale);
        return 0;
    }
};

// The character set of the locale the environment asks for; empty when this
// system has no such locale.
std::string environmentCodeset() {
    const toolcommon::UniqueResource<LocaleTraits> locale(
        ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)));
    // The text is copied into the result before `locale` is freed, since the pointer nl_langinfo_l
    // gives may not outlive it.
    return locale ? ::nl_langinfo_l(CODESET, locale.get()) : "";
}

} // namespace

std::string localeProblem(const std::string& path) {
    // Without the cast a signed char such as 0xC3 would be negative, and so pass as ASCII.
    if (std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return {};
    const std::string codeset = environmentCodeset();
    if (codeset == "UTF-8") return {};
    std::string setting = "LANG unset";
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // These are asked in the order of their precedence, and an empty value counts as unset:
        // LC_ALL="" with LANG=C is told as LANG=C.
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            setting = std::string(name) + "=" + value;
            break;
        }
    }
    return "its name holds characters that are not ASCII, and the locale (" + setting + ", " +
           (codeset.empty() ? std::string("not one this system has") : "character set " + codeset) +
           ") is not UTF-8, so Wine cannot give them to Windows and the module could not make its files; run with "
           "LANG=C.UTF-8 (and no other LC_ALL or LC_CTYPE), or use --native";
}

} // namespace capturetool
