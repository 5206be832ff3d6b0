// A host built for testing the module: it offers the export parameter block,
// the suites and the channel-port reader over an in-memory document, logs
// every call, checks every call against the host's contracts, and fails any
// call on request.
//
//   simhost::SimulatedHost host{simhost::HostDocument::rgb({10, 20, 14, 26}, {.selection = true})};
//   host.request() = simhost::Request{}.outputDirectory(dir.encodedPath()).region(21, 11, 25, 13);
//   const simhost::RunReport report = host.run(modulePluginMain());
//   EXPECT_EQ(report.result, 0) << report.message << host.describe();
//   EXPECT_TRUE(host.contractsKept()) << host.describe();
//
// Every run starts from the same state: the log, the violations, the suite
// and descriptor accounting and the fault counters are reset; the document,
// the request, the record shape and the faults stay as configured.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/ColorSpace.h"
#include "host/ExportRecord.h"
#include "simhost/CallLog.h"
#include "simhost/ChannelReader.h"
#include "simhost/ColorSuite.h"
#include "simhost/Descriptor.h"
#include "simhost/Fault.h"
#include "simhost/HostDocument.h"
#include "simhost/Violation.h"
#include "simhost/memory/StructureMemory.h"

namespace simhost {

// Values the host puts into the record before a call, so that a test sees
// exactly what the module changed.
namespace sentinel {
inline constexpr std::int32_t maxData = 0x5EA1DA7A;
inline constexpr Rect theRect{0x1A1A, 0x2B2B, 0x3C3C, 0x4D4D};
inline constexpr VRect theRect32{0x1A1A1A1A, 0x2B2B2B2B, 0x3C3C3C3C, 0x4D4D4D4D};
inline constexpr ::Boolean dirty = 0xA5;
inline constexpr std::int32_t pluginUsing32BitCoordinates = 0x32323232;
inline constexpr std::uint8_t errorStringByte = 0xE7; // every byte of the error buffer
inline constexpr std::intptr_t data = 0x5AFE0DA7A;    // *data
inline constexpr std::int16_t result = 0x7E57;        // *result
// Every byte of every structure the host hands over that the host does not
// set itself: unused fields, padding, reserved space.
inline constexpr std::uint8_t untouchedByte = 0xA5;
} // namespace sentinel

// Versions of the versioned structures, as a current host sets them: the
// oldest version a structure is compatible with, and the version it is.
inline constexpr std::int32_t documentDescMinVersion = 0;
inline constexpr std::int32_t documentDescMaxVersion = 6;
inline constexpr std::int32_t channelDescMinVersion = 0;
inline constexpr std::int32_t channelDescMaxVersion = 5;
inline constexpr std::int16_t channelPortProcsVersion = 1;
inline constexpr std::int16_t channelPortProcsCount = 3;

// Which parts of the record the host provides.
struct RecordShape {
    enum class Parameters : std::uint8_t { Present, Null, NullDescriptor };
    enum class Ports : std::uint8_t { Present, Null, NullReadPixels };

    bool errorString = true;                               // false: errorString is null
    Parameters descriptorParameters = Parameters::Present; // Null, or present with a null descriptor
    bool documentInfo = true;                              // false: documentInfo is null
    Ports channelPortProcs = Ports::Present;               // Null, or a table whose readPixelsProc is null
    bool sSPBasic = true;                                  // false: sSPBasic is null
    // With sSPBasic present: a table with AcquireSuite or ReleaseSuite null.
    enum class SuiteAccess : std::uint8_t { Present, NullAcquireSuite, NullReleaseSuite };
    SuiteAccess suiteAccess = SuiteAccess::Present;
    // Where each structure lies: in a heap block of its size, or ending
    // exactly at an inaccessible page.
    StructurePlacement placement = StructurePlacement::Heap;
};

// What AcquireSuite gives for the action descriptor suite when it succeeds
// (a Fault on AcquireSuite makes it fail instead).
enum class DescriptorSuiteOffer : std::uint8_t {
    Available,   // a working suite
    NullPointer, // AcquireSuite returns 0 and stores a null suite
    NullSlot,    // AcquireSuite returns 0 and a suite whose slot of one operation is null
};

// What AcquireSuite gives for the colour-space suite when it succeeds.
enum class ColorSuiteOffer : std::uint8_t {
    Available,    // a working suite
    NullPointer,  // AcquireSuite returns 0 and stores a null suite
    NullConvert8, // AcquireSuite returns 0 and a suite whose Convert8 is null
};

// The result of AcquireSuite for a suite this host does not offer.
inline constexpr std::int32_t suiteNotFoundResult = -1100;
// The result of a call the host refuses as invalid (also recorded as a violation).
inline constexpr std::int16_t invalidCallResult = -1101;

// What one run of the module left behind.
struct RunReport {
    std::int16_t result = sentinel::result; // *result after the call
    bool resultWritten = false;             // *result differs from sentinel::result
    bool exceptionEscaped = false;          // a C++ exception left the entry point (only natively possible)

    bool errorStringTouched = false; // some byte of the error buffer differs from the sentinel
    std::string message;             // the Pascal string: length byte, then that many bytes (empty when untouched)
    std::array<std::uint8_t, 256> errorBuffer{}; // the whole buffer afterwards (sentinel bytes when null)

    ExportRecord record{};    // the record's fields afterwards
    bool dataTouched = false; // *data differs from sentinel::data
};

class SimulatedHost {
public:
    SimulatedHost();
    explicit SimulatedHost(HostDocument document, Request request = Request{});
    ~SimulatedHost();
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    // --- configuration, kept from run to run ---------------------------------
    HostDocument& document() { return document_; }
    [[nodiscard]] const HostDocument& document() const { return document_; }
    Request& request() { return request_; }
    RecordShape& shape() { return shape_; }
    // How the action descriptor suite is offered; `nullSlot` names the
    // operation whose slot is null for NullSlot.
    void offerDescriptorSuite(DescriptorSuiteOffer offer, Operation nullSlot = Operation::Free);
    void offerColorSuite(ColorSuiteOffer offer) { colorOffer_ = offer; }
    // Faults apply in every later run, counted afresh in each (simhost/Fault.h).
    void addFault(Fault fault) { faults_.push_back(ArmedFault{std::move(fault), 0}); }
    void clearFaults() { faults_.clear(); }
    // Called with true as each call into the host begins, before the host
    // does anything, and with false as it ends; null for nothing. A test
    // that counts the module's allocations uses it to leave the host's own
    // bookkeeping out of the count.
    void aroundCall(void (*hook)(bool entering)) { aroundCall_ = hook; }

    // --- running ----------------------------------------------------------------
    // Sets up a fresh record, calls `pluginMain(selector, record, &data, &result)`
    // with this host active on the calling thread, and reports.
    RunReport run(PluginMainProc pluginMain, std::int16_t selector = exportSelectorStart);

    // --- what the last run did --------------------------------------------------
    [[nodiscard]] const CallLog& log() const { return log_; }
    [[nodiscard]] const std::vector<Violation>& violations() const { return violations_; }
    // Acquisitions not yet released, per suite name and version (only non-zero counts).
    [[nodiscard]] std::map<std::pair<std::string, std::int32_t>, int> outstandingSuites() const;
    [[nodiscard]] int outstanding(const std::string& name, std::int32_t version) const;
    [[nodiscard]] int descriptorsMade() const { return descriptorsMade_; }
    [[nodiscard]] int descriptorsFreed() const { return descriptorsFreed_; }
    // No suite is held and every descriptor made was freed.
    [[nodiscard]] bool balanced() const;
    // balanced() and no violation.
    [[nodiscard]] bool contractsKept() const { return balanced() && violations_.empty(); }
    // Violations, what is still held, and the whole call log: for failure messages.
    [[nodiscard]] std::string describe() const;

private:
    friend struct HostCallbacks;
    class CallScope;
    struct Structures;

    // A fault and the calls it matched so far in this run.
    struct ArmedFault {
        Fault fault;
        int matches;
    };
    // What a channel port handed to the module stands for.
    struct Port {
        ChannelRef channel;
        const Channel* source; // in document_
    };
    // A descriptor made by HandleToDescriptor: its number in this run (from 1)
    // and whether it is still readable.
    struct DescriptorState {
        int number;
        bool live;
    };
    // What a call is, for matching faults against it.
    struct CallTarget {
        std::optional<std::uint32_t> key{};
        std::optional<ChannelRef> channel{};
        std::optional<std::string> suite{};
    };

    // Setting up a run (HostStructures.cpp).
    void resetRun();
    void buildStructures();
    void buildTables();
    void buildDocument();
    void buildRecord();
    [[nodiscard]] ExportRecord* record() const;

    // Checks after a run.
    void watchStructures(std::int16_t selector);
    void checkWrites(std::int16_t selector, std::int16_t result);

    // Shared by the operations.
    void violationAfterRun(std::string contract);
    const Fault* matchFault(Operation operation, const CallTarget& target);
    [[nodiscard]] const Port* findPort(PIChannelPort port) const;
    DescriptorState* findDescriptor(PIActionDescriptor descriptor);
    [[nodiscard]] bool holds(const char* name, std::int32_t version) const;

    // The operations behind the C function tables (HostOperations.cpp).
    std::int32_t acquireSuite(const char* name, std::int32_t version, const void** suite);
    std::int32_t releaseSuite(const char* name, std::int32_t version);
    std::int16_t handleToDescriptor(Handle handle, PIActionDescriptor* out);
    std::int16_t descriptorGet(Operation operation, PIActionDescriptor descriptor, std::uint32_t key, void* out,
                               std::uint32_t maxLength);
    std::int16_t freeDescriptor(PIActionDescriptor descriptor);
    std::int16_t readPixels(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                            const PixelMemoryDesc* destination, VRect* wroteRect);
    std::int32_t convert8(std::int16_t sourceSpace, std::int16_t targetSpace, Color8* colors, std::int16_t count);

    // Configuration, kept from run to run.
    HostDocument document_; // what the channels and the description show
    Request request_;       // the script's descriptor
    RecordShape shape_;     // which parts of the record exist, and where structures lie
    DescriptorSuiteOffer descriptorOffer_ = DescriptorSuiteOffer::Available;
    Operation descriptorNullSlot_ = Operation::Free; // the slot left null for DescriptorSuiteOffer::NullSlot
    ColorSuiteOffer colorOffer_ = ColorSuiteOffer::Available;
    std::vector<ArmedFault> faults_;              // in the order added; their counts are reset by each run
    void (*aroundCall_)(bool entering) = nullptr; // the test's bracket around each host call, or null

    // The host's structures for one run, made anew by each run; their
    // addresses are what the module sees.
    std::unique_ptr<Structures> structures_;
    std::deque<Port> ports_;                     // each port's identity is the address of its entry
    std::array<std::uint8_t, 1> emptyProfile_{}; // what a present but empty profile points to
    std::unique_ptr<std::uint8_t> handleToken_;  // the script's descriptor handle is its address
    Descriptor runDescriptor_;                   // the request as the script sent it for this run

    // Accounting of one run.
    CallLog log_;                                                  // every call, in order
    std::vector<Violation> violations_;                            // every broken contract, in order
    std::map<std::pair<std::string, std::int32_t>, int> acquired_; // acquisitions less releases, per suite
    std::deque<DescriptorState> descriptors_;                      // each descriptor's identity is its entry's address
    int descriptorsMade_ = 0;
    int descriptorsFreed_ = 0;
};

} // namespace simhost
