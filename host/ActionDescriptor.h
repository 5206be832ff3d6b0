// The action descriptor suite: how a module reads the key/value descriptor
// that a script passes with the call.
#pragma once

#include "host/HostTypes.h"

extern "C" {

// Host-made, read-only for the module: what the host hands over about the
// script's parameters, in the start call.
struct PIDescriptorParameters {
    std::int16_t descriptorParametersVersion;
    std::int16_t playInfo;
    std::int16_t recordInfo;
    Handle descriptor; // host-written: the script's descriptor, or null when the script sent none
    void* writeDescriptorProcs;
    void* readDescriptorProcs;
};

// Function table of the action descriptor suite, version 2: 46 slots, later
// versions append only. Every operation returns a 16-bit result: 0 when the
// value was stored, any other code otherwise. Keys are four-character codes,
// first character in the most significant byte. The module calls the seven
// typed members, all in the start call; the others are never called.
struct PSActionDescriptorProcs {
    UnusedHostProc Make;
    // Frees a descriptor made by HandleToDescriptor. The module does not look at the result.
    OSErr (*Free)(PIActionDescriptor descriptor);
    UnusedHostProc GetType;
    UnusedHostProc GetKey;
    // Stores whether `key` is present.
    OSErr (*HasKey)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* hasKey);
    UnusedHostProc GetCount;
    UnusedHostProc IsEqual;
    UnusedHostProc Erase;
    UnusedHostProc Clear;
    UnusedHostProc PutInteger;
    UnusedHostProc PutFloat;
    UnusedHostProc PutUnitFloat;
    UnusedHostProc PutString;
    UnusedHostProc PutBoolean;
    UnusedHostProc PutList;
    UnusedHostProc PutObject;
    UnusedHostProc PutGlobalObject;
    UnusedHostProc PutEnumerated;
    UnusedHostProc PutReference;
    UnusedHostProc PutClass;
    UnusedHostProc PutGlobalClass;
    UnusedHostProc PutAlias;
    // Stores the 32-bit integer value of `key`.
    OSErr (*GetInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, std::int32_t* value);
    UnusedHostProc GetFloat;
    UnusedHostProc GetUnitFloat;
    // Stores the length in bytes, without terminator, of the string value of `key`.
    OSErr (*GetStringLength)(PIActionDescriptor descriptor, DescriptorKeyID key, std::uint32_t* stringLength);
    // Copies the string value of `key` into `buffer` as NUL-terminated text,
    // writing at most `maxLength` bytes, the terminator included.
    OSErr (*GetString)(PIActionDescriptor descriptor, DescriptorKeyID key, char* buffer, std::uint32_t maxLength);
    // Stores the boolean value of `key`.
    OSErr (*GetBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* value);
    UnusedHostProc GetList;
    // The host calls this slot GetObject; a file that sees windows.h would
    // have that name rewritten by a macro, so the slot is named otherwise.
    UnusedHostProc GetObjectSlot;
    UnusedHostProc GetGlobalObject;
    UnusedHostProc GetEnumerated;
    UnusedHostProc GetReference;
    UnusedHostProc GetClass;
    UnusedHostProc GetGlobalClass;
    UnusedHostProc GetAlias;
    UnusedHostProc HasKeys;
    UnusedHostProc PutIntegers;
    UnusedHostProc GetIntegers;
    UnusedHostProc AsHandle;
    // Makes a readable descriptor from the script's handle into *descriptor.
    // The descriptor stays readable until it is given to Free.
    OSErr (*HandleToDescriptor)(Handle handle, PIActionDescriptor* descriptor);
    UnusedHostProc PutZString;
    UnusedHostProc GetZString;
    UnusedHostProc PutData;
    UnusedHostProc GetDataLength;
    UnusedHostProc GetData;
};

} // extern "C"

// Name and version under which the host offers PSActionDescriptorProcs.
inline constexpr char kPSActionDescriptorSuiteName[] = "df135115-c769-11d0-8079-00c04fd7ec47";
inline constexpr std::int32_t kPSActionDescriptorSuiteVersion = 2;
// Number of slots of PSActionDescriptorProcs at that version.
inline constexpr std::size_t kPSActionDescriptorSlotCount = 46;

static_assert(sizeof(PIDescriptorParameters) == 32 && alignof(PIDescriptorParameters) == 8);
static_assert(offsetof(PIDescriptorParameters, descriptorParametersVersion) == 0);
static_assert(offsetof(PIDescriptorParameters, playInfo) == 2);
static_assert(offsetof(PIDescriptorParameters, recordInfo) == 4);
static_assert(offsetof(PIDescriptorParameters, descriptor) == 8);
static_assert(offsetof(PIDescriptorParameters, writeDescriptorProcs) == 16);
static_assert(offsetof(PIDescriptorParameters, readDescriptorProcs) == 24);

static_assert(sizeof(PSActionDescriptorProcs) == kPSActionDescriptorSlotCount * 8);
static_assert(offsetof(PSActionDescriptorProcs, Make) == 8 * 0);
static_assert(offsetof(PSActionDescriptorProcs, Free) == 8 * 1);
static_assert(offsetof(PSActionDescriptorProcs, GetType) == 8 * 2);
static_assert(offsetof(PSActionDescriptorProcs, GetKey) == 8 * 3);
static_assert(offsetof(PSActionDescriptorProcs, HasKey) == 8 * 4);
static_assert(offsetof(PSActionDescriptorProcs, GetCount) == 8 * 5);
static_assert(offsetof(PSActionDescriptorProcs, IsEqual) == 8 * 6);
static_assert(offsetof(PSActionDescriptorProcs, Erase) == 8 * 7);
static_assert(offsetof(PSActionDescriptorProcs, Clear) == 8 * 8);
static_assert(offsetof(PSActionDescriptorProcs, PutInteger) == 8 * 9);
static_assert(offsetof(PSActionDescriptorProcs, PutFloat) == 8 * 10);
static_assert(offsetof(PSActionDescriptorProcs, PutUnitFloat) == 8 * 11);
static_assert(offsetof(PSActionDescriptorProcs, PutString) == 8 * 12);
static_assert(offsetof(PSActionDescriptorProcs, PutBoolean) == 8 * 13);
static_assert(offsetof(PSActionDescriptorProcs, PutList) == 8 * 14);
static_assert(offsetof(PSActionDescriptorProcs, PutObject) == 8 * 15);
static_assert(offsetof(PSActionDescriptorProcs, PutGlobalObject) == 8 * 16);
static_assert(offsetof(PSActionDescriptorProcs, PutEnumerated) == 8 * 17);
static_assert(offsetof(PSActionDescriptorProcs, PutReference) == 8 * 18);
static_assert(offsetof(PSActionDescriptorProcs, PutClass) == 8 * 19);
static_assert(offsetof(PSActionDescriptorProcs, PutGlobalClass) == 8 * 20);
static_assert(offsetof(PSActionDescriptorProcs, PutAlias) == 8 * 21);
static_assert(offsetof(PSActionDescriptorProcs, GetInteger) == 8 * 22);
static_assert(offsetof(PSActionDescriptorProcs, GetFloat) == 8 * 23);
static_assert(offsetof(PSActionDescriptorProcs, GetUnitFloat) == 8 * 24);
static_assert(offsetof(PSActionDescriptorProcs, GetStringLength) == 8 * 25);
static_assert(offsetof(PSActionDescriptorProcs, GetString) == 8 * 26);
static_assert(offsetof(PSActionDescriptorProcs, GetBoolean) == 8 * 27);
static_assert(offsetof(PSActionDescriptorProcs, GetList) == 8 * 28);
static_assert(offsetof(PSActionDescriptorProcs, GetObjectSlot) == 8 * 29);
static_assert(offsetof(PSActionDescriptorProcs, GetGlobalObject) == 8 * 30);
static_assert(offsetof(PSActionDescriptorProcs, GetEnumerated) == 8 * 31);
static_assert(offsetof(PSActionDescriptorProcs, GetReference) == 8 * 32);
static_assert(offsetof(PSActionDescriptorProcs, GetClass) == 8 * 33);
static_assert(offsetof(PSActionDescriptorProcs, GetGlobalClass) == 8 * 34);
static_assert(offsetof(PSActionDescriptorProcs, GetAlias) == 8 * 35);
static_assert(offsetof(PSActionDescriptorProcs, HasKeys) == 8 * 36);
static_assert(offsetof(PSActionDescriptorProcs, PutIntegers) == 8 * 37);
static_assert(offsetof(PSActionDescriptorProcs, GetIntegers) == 8 * 38);
static_assert(offsetof(PSActionDescriptorProcs, AsHandle) == 8 * 39);
static_assert(offsetof(PSActionDescriptorProcs, HandleToDescriptor) == 8 * 40);
static_assert(offsetof(PSActionDescriptorProcs, PutZString) == 8 * 41);
static_assert(offsetof(PSActionDescriptorProcs, GetZString) == 8 * 42);
static_assert(offsetof(PSActionDescriptorProcs, PutData) == 8 * 43);
static_assert(offsetof(PSActionDescriptorProcs, GetDataLength) == 8 * 44);
static_assert(offsetof(PSActionDescriptorProcs, GetData) == 8 * 45);
