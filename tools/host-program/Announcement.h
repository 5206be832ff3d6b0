// Lines the host program prints on its report stream (standard output) as
// it goes, each flushed at once, so that whoever runs it can tell how far it
// got when it ends without a report:
//
//   qbv-host-started=1            first, as it starts its work
//   qbv-host-calling=PluginMain   on the line before each call of PluginMain
//
// Without the second line the module has provably not run, and running the
// host program again is safe. Both are "key=value" lines that the report's
// reader passes over.
#pragma once

#include <cstdio>

namespace hostprogram {

inline constexpr char startedAnnouncement[] = "qbv-host-started=1";
inline constexpr char callingAnnouncement[] = "qbv-host-calling=PluginMain";

inline void announce(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The host program runs its own code.
inline void announceStart() {
    announce(startedAnnouncement);
}

// PluginMain is about to be called: from here on the module may write.
inline void announcePluginMainCall() {
    announce(callingAnnouncement);
}

} // namespace hostprogram
