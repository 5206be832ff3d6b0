// The action descriptor suite: how a module reads the key/value descriptor
// that a script passes with the call.
#pragma once

#include "host/HostTypes.h"

extern "C" {

// What the host hands the module about the script's parameters.
struct PIDescriptorParameters {
    Handle descriptor; // host-written: the script's descriptor, or null when the script sent none
};

// Function table of the action descriptor suite. Every operation returns a
// 16-bit result: 0 when the value was stored, any other code otherwise.
// Keys are four-character codes, first character in the most significant byte.
struct PSActionDescriptorProcs {
    // Makes a readable descriptor from the script's handle into *out. The
    // descriptor stays readable until it is given to Free.
    std::int16_t (*HandleToDescriptor)(Handle descriptor, PIActionDescriptor* out);
    // Stores whether `key` is present.
    std::int16_t (*HasKey)(PIActionDescriptor descriptor, std::uint32_t key, Boolean* out);
    // Stores the boolean value of `key`.
    std::int16_t (*GetBoolean)(PIActionDescriptor descriptor, std::uint32_t key, Boolean* out);
    // Stores the 32-bit integer value of `key`.
    std::int16_t (*GetInteger)(PIActionDescriptor descriptor, std::uint32_t key, std::int32_t* out);
    // Stores the length in bytes, without terminator, of the string value of `key`.
    std::int16_t (*GetStringLength)(PIActionDescriptor descriptor, std::uint32_t key, std::uint32_t* out);
    // Copies the string value of `key` into `buffer` as NUL-terminated text,
    // writing at most `maxLength` bytes, the terminator included.
    std::int16_t (*GetString)(PIActionDescriptor descriptor, std::uint32_t key, char* buffer,
                              std::uint32_t maxLength);
    // Frees a descriptor made by HandleToDescriptor. The module does not look at the result.
    std::int16_t (*Free)(PIActionDescriptor descriptor);
};

} // extern "C"

// Name and version under which the host offers PSActionDescriptorProcs.
inline constexpr char kPSActionDescriptorSuiteName[] = "df135115-c769-11d0-8079-00c04fd7ec47";
inline constexpr std::int32_t kPSActionDescriptorSuiteVersion = 2;

static_assert(sizeof(PIDescriptorParameters) == sizeof(void*));
static_assert(sizeof(PSActionDescriptorProcs) == 7 * sizeof(void*));
static_assert(offsetof(PSActionDescriptorProcs, HandleToDescriptor) == 0 * sizeof(void*));
static_assert(offsetof(PSActionDescriptorProcs, HasKey) == 1 * sizeof(void*));
static_assert(offsetof(PSActionDescriptorProcs, GetBoolean) == 2 * sizeof(void*));
static_assert(offsetof(PSActionDescriptorProcs, GetInteger) == 3 * sizeof(void*));
static_assert(offsetof(PSActionDescriptorProcs, GetStringLength) == 4 * sizeof(void*));
static_assert(offsetof(PSActionDescriptorProcs, GetString) == 5 * sizeof(void*));
static_assert(offsetof(PSActionDescriptorProcs, Free) == 6 * sizeof(void*));
