#include "tools/capture-tool/TestHold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/capture-tool/OutputLock.h"
#include "tools/common/UniqueDescriptor.h"

namespace capturetool {

void holdIfAsked(const char* phase) {
    const char* held = std::getenv("QBV_CAPTURE_HOLD");
    if (held == nullptr || std::strcmp(held, phase) != 0) {
        return;
    }
    {
        const auto lock = lockOutput();
        std::fprintf(stderr, "qbv-capture: held at %s\n", phase);
        std::fflush(stderr);
    }
    // Resumed once a byte comes through the FIFO QBV_CAPTURE_RESUME names, when it names one.
    if (const char* resume = std::getenv("QBV_CAPTURE_RESUME"); resume != nullptr && *resume != '\0') {
        const toolcommon::UniqueDescriptor fifo(::open(resume, O_RDONLY | O_CLOEXEC));
        char byte = 0;
        while (fifo && ::read(fifo.get(), &byte, 1) < 0 && errno == EINTR) {
        }
        if (fifo) return;
    }
    for (;;) {
        ::pause(); // the signals are blocked here: the watching thread ends the run
    }
}

} // namespace capturetool
