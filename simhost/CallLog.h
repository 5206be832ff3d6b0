// The simulated host's record of every call a module makes into it, in
// order, with the arguments passed and the result returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ChannelPort.h"
#include "host/HostTypes.h"

namespace simhost {

// Every operation the host offers a module.
enum class Operation : std::uint8_t {
    AcquireSuite,       // SPBasicSuite
    ReleaseSuite,       // SPBasicSuite
    HandleToDescriptor, // action descriptor suite
    HasKey,
    GetBoolean,
    GetInteger,
    GetStringLength,
    GetString,
    Free,
    ReadPixels, // ChannelPortProcs::readPixelsProc
    Convert8,   // colour-space suite
};

// The name of an operation as the host declares it ("GetString", "ReadPixels").
const char* operationName(Operation operation);

// Whether the operation returns a 16-bit result (the descriptor operations and
// ReadPixels) rather than a 32-bit one (the SPBasic operations and Convert8).
bool hasShortResult(Operation operation);

// The code an injected failure returns unless the test gives another: a
// distinct negative value for each operation, -1001 (AcquireSuite) to -1011
// (Convert8) in the order of Operation, so a message shows which call failed.
std::int32_t defaultFailureCode(Operation operation);

// Which channel of the document a port belongs to.
enum class ChannelRole : std::uint8_t {
    Composite,    // a node of the merged composite list, by its index in the list
    Transparency, // the merged transparency node
    Selection,    // the selection node
};

struct ChannelRef {
    ChannelRole role = ChannelRole::Composite;
    std::size_t index = 0; // position in the merged composite list; 0 for the other roles

    static ChannelRef composite(std::size_t index) { return {ChannelRole::Composite, index}; }
    static ChannelRef transparency() { return {ChannelRole::Transparency, 0}; }
    static ChannelRef selection() { return {ChannelRole::Selection, 0}; }
    friend bool operator==(const ChannelRef&, const ChannelRef&) = default;
};

std::string describe(const ChannelRef& channel);

// One call into the host. Only the fields of the call's operation are
// meaningful; the others keep their zero values.
struct Call {
    Operation operation = Operation::AcquireSuite;
    std::int32_t result = 0; // the result returned, widened with its sign
    bool injected = false;   // the result came from a fault the test set up

    // AcquireSuite, ReleaseSuite: the name (empty when null was passed) and version.
    std::string suiteName;
    std::int32_t suiteVersion = 0;

    // Descriptor operations: the host's number of the descriptor (1 for the
    // first made in a run, 0 when the pointer was not one of this host's),
    // the key, GetString's maxLength, and what was stored through the out
    // pointer: `stored` says whether anything was, `storedValue` holds a
    // boolean byte, integer or length, `storedText` the bytes GetString wrote
    // (terminator included).
    int descriptor = 0;
    std::uint32_t key = 0;
    std::uint32_t maxLength = 0;
    bool stored = false;
    std::int64_t storedValue = 0;
    std::string storedText;

    // ReadPixels: the channel behind the port (valid when `knownPort`), its
    // channel type, the arguments as passed (zero when a pointer was null),
    // and the rectangle reported as written.
    bool knownPort = false;
    ChannelRef channel;
    std::int16_t channelType = 0;
    PSScaling scaling{};
    VRect writeRect{};
    PixelMemoryDesc memory{};
    VRect wroteRect{};

    // Convert8: the spaces, the colour pointer and the count.
    std::int16_t sourceSpace = 0;
    std::int16_t targetSpace = 0;
    const void* colors = nullptr;
    std::int16_t count = 0;

    // One line naming the operation, its arguments and its result.
    [[nodiscard]] std::string describe() const;
};

// The calls of one run, in the order the module made them.
class CallLog {
public:
    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    [[nodiscard]] std::size_t size() const { return calls_.size(); }
    [[nodiscard]] const Call& operator[](std::size_t index) const { return calls_.at(index); }

    // The calls of one operation, in order.
    [[nodiscard]] std::vector<Call> of(Operation operation) const;
    [[nodiscard]] std::size_t count(Operation operation) const;
    // The operations alone, in order: handy for checking a call sequence.
    [[nodiscard]] std::vector<Operation> operations() const;

    // Every call on its own line, numbered by log index.
    [[nodiscard]] std::string describe() const;

    void append(Call call) { calls_.push_back(std::move(call)); }
    void clear() { calls_.clear(); }

private:
    std::vector<Call> calls_;
};

} // namespace simhost
