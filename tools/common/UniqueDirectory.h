// The owner of a folder's listing open with opendir or fdopendir (POSIX):
// closed with closedir when its owner goes, unless it was handed on with
// release().
#pragma once

#include <dirent.h>

#include "tools/common/UniqueResource.h"

namespace toolcommon {

struct DirectoryTraits {
    using Handle = DIR*;
    static constexpr DIR* empty = nullptr;
    static int close(DIR* listing) noexcept { return ::closedir(listing); }
};

using UniqueDirectory = UniqueResource<DirectoryTraits>;

} // namespace toolcommon
