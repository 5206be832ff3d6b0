// The suite-access interface: how a module asks the host for a suite by name.
#pragma once

#include "host/HostTypes.h"

extern "C" {

struct SPBasicSuite {
    // Host-written. Looks up the suite `name` at `version` and stores a pointer
    // to its function table in *suite. Returns 0 when *suite is usable, any
    // other 32-bit code otherwise. Every successful acquire is paired with one
    // ReleaseSuite of the same name and version.
    std::int32_t (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);

    // Host-written. Gives back one acquisition of `name` at `version`.
    // The module does not look at the result.
    std::int32_t (*ReleaseSuite)(const char* name, std::int32_t version);
};

} // extern "C"

static_assert(sizeof(SPBasicSuite) == 2 * sizeof(void*));
static_assert(offsetof(SPBasicSuite, AcquireSuite) == 0);
static_assert(offsetof(SPBasicSuite, ReleaseSuite) == sizeof(void*));
