// The owner of an open file descriptor of this machine (POSIX): closed when
// its owner goes, unless it was handed on with release(); close() for
// close's own error.
#pragma once

#include <unistd.h>

#include "tools/common/UniqueResource.h"

namespace toolcommon {

struct DescriptorTraits {
    using Handle = int;
    static constexpr int empty = -1;
    static int close(int fd) noexcept { return ::close(fd); }
};

using UniqueDescriptor = UniqueResource<DescriptorTraits>;

} // namespace toolcommon
