// The suite-access interface: how a module asks the host for a suite by name.
#pragma once

#include "host/HostTypes.h"

extern "C" {

// Host-made, read-only for the module. Seven slots.
struct SPBasicSuite {
    // Host-written; called by the module in the start call. Looks up the suite
    // `name` at `version` and stores a pointer to its function table in
    // *suite. Returns 0 when *suite is usable, any other code otherwise. Every
    // successful acquire is paired with one ReleaseSuite of the same name and
    // version.
    SPErr (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
    // Host-written; called by the module in the start call. Gives back one
    // acquisition of `name` at `version`. The module does not look at the result.
    SPErr (*ReleaseSuite)(const char* name, std::int32_t version);
    UnusedHostProc IsEqual;
    UnusedHostProc AllocateBlock;
    UnusedHostProc FreeBlock;
    UnusedHostProc ReallocateBlock;
    UnusedHostProc Undefined;
};

} // extern "C"

static_assert(sizeof(SPBasicSuite) == 56 && alignof(SPBasicSuite) == 8);
static_assert(offsetof(SPBasicSuite, AcquireSuite) == 0);
static_assert(offsetof(SPBasicSuite, ReleaseSuite) == 8);
static_assert(offsetof(SPBasicSuite, IsEqual) == 16);
static_assert(offsetof(SPBasicSuite, AllocateBlock) == 24);
static_assert(offsetof(SPBasicSuite, FreeBlock) == 32);
static_assert(offsetof(SPBasicSuite, ReallocateBlock) == 40);
static_assert(offsetof(SPBasicSuite, Undefined) == 48);
