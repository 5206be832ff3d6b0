// The owner of a C stream (std::FILE*, both builds): closed when its owner
// goes, unless it was handed on with release(). A file written is closed
// with close(), whose failure can be the write's: fclose flushes what the
// stream still buffers.
#pragma once

#include <cstdio>

#include "tools/common/UniqueResource.h"

namespace toolcommon {

struct FileTraits {
    using Handle = std::FILE*;
    static constexpr std::FILE* empty = nullptr;
    static int close(std::FILE* file) noexcept { return std::fclose(file); }
};

using UniqueFile = UniqueResource<FileTraits>;

} // namespace toolcommon
