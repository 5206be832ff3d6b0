// The simulated host's own contracts, where a fault of the host would hide a
// fault of the module: pixel addressing, partial writes, the checks of each
// call, string delivery and the acquisition accounting. A small probe stands
// in for the module and makes exactly the calls each case needs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "request/RequestKeys.h"
#include "simhost/SimulatedHost.h"
#include "simhost/SlotTraps.h"
#include "tests/support/CallPositions.h"
#include "tests/support/DescribeOnFailure.h"

namespace {

using simhost::Operation;

// The probe's body for the current case; the entry point only forwards to it.
std::function<void(ExportRecord&)> probeBody;

// The host takes its entry point as a plain function pointer, which cannot carry captures, hence
// the detour through probeBody. A Probe must be alive while the host runs, since calling an empty
// std::function throws. The result is set to 0 before the body, so the host sees a successful call
// whatever the body's own calls return.
void probeMain(std::int16_t, ExportRecord* record, std::intptr_t*, std::int16_t* result) {
    *result = 0;
    probeBody(*record);
}

// Installs the body for its own lifetime. Declared after the locals its lambda captures by
// reference, it is destroyed before them, so the body does not outlive them. Copying is ruled out
// because the copy's destructor would clear the body under the original; a second Probe in one
// scope would replace the first one's body.
struct Probe {
    explicit Probe(std::function<void(ExportRecord&)> body) { probeBody = std::move(body); }
    ~Probe() { probeBody = nullptr; }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
};

// The order is top, left, bottom, right with the last two exclusive: rows -3 to 2, columns 5 to
// 11. The negative top and nonzero left show up code that takes document coordinates for buffer
// positions.
constexpr VRect bounds{-3, 5, 3, 12}; // 7 x 6, straddling row 0

// The port of the first composite channel, red in the RGB documents used here, which is why the
// expected samples use ctRed. Needs a document with at least one composite channel, as neither
// pointer is checked.
PIChannelPort firstPort(const ExportRecord& record) {
    return record.documentInfo->mergedCompositeChannels->port;
}

// Three bytes a pixel, a padded row, lane 2, a write rectangle away from the
// destination's origin: each sample lands at y * rowBits + x * colBits +
// bitOffset and nothing else is touched.
TEST(HostContracts, ReadPixelsPlacesEverySampleByItsStridesAndOffset) {
    simhost::SimulatedHost host{simhost::HostDocument::rgb(bounds)};
    const DescribeOnFailure describeHost{host};
    constexpr std::int32_t rowBytes = 40; // more than 7 pixels * 3 bytes
    // 0xEE marks bytes nobody wrote, so stray writes to the padding or to the other two lanes
    // show.
    std::vector<std::uint8_t> memory(6 * rowBytes, 0xEE);
    const PSScaling scaling{{-2, 6, 2, 11}, {0, 0, 4, 5}}; // 5 x 4 at document (6, -2)
    const VRect write{1, 2, 3, 5};                         // rows 1-2, columns 2-4 of the destination
    VRect wrote{};
    // Starts as a failure, so the test cannot pass if the probe never runs.
    std::int16_t result = 1;
    Probe probe([&](ExportRecord& record) {
        // In bits: 320 to a row, 24 to a column, the first sample 16 in, 8 deep. Column 2 of row 1
        // lies at 320 + 48 + 16 = 384, which is byte 48.
        const PixelMemoryDesc desc{memory.data(), rowBytes * 8, 24, 16, 8};
        result = record.channelPortProcs->readPixelsProc(firstPort(record), &scaling, &write, &desc, &wrote);
    });
    host.run(&probeMain);

    ASSERT_EQ(result, 0);
    EXPECT_TRUE(host.violations().empty());
    EXPECT_EQ(wrote.top, 1);
    EXPECT_EQ(wrote.left, 2);
    EXPECT_EQ(wrote.bottom, 3);
    EXPECT_EQ(wrote.right, 5);
    for (std::int32_t y = 0; y < 6; ++y) {
        for (std::int32_t b = 0; b < rowBytes; ++b) {
            const std::int32_t x = (b - 2) / 3;
            // Undoes the address formula for byte b of a row: 8 gives column 2 and is a sample, 9
            // fails the remainder test, and 17 gives column 5, outside the write rectangle.
            const bool sample = y >= 1 && y < 3 && b >= 2 && (b - 2) % 3 == 0 && x >= 2 && x < 5;
            // The destination starts at 0, 0 in the same scale as the source, so column 2 of row 1
            // holds document pixel (8, -1).
            const std::uint8_t expected =
                sample ? simhost::patternSample(ctRed, scaling.sourceRect.left + x, scaling.sourceRect.top + y) : 0xEE;
            EXPECT_EQ(memory[static_cast<std::size_t>(y * rowBytes + b)], expected) << "row " << y << " byte " << b;
        }
    }
}

// A destination smaller than the source takes every other sample (nearest
// neighbour, rounding down), as the reader documents.
TEST(HostContracts, ScaledReadsTakeTheNearestSampleBelow) {
    simhost::SimulatedHost host{simhost::HostDocument::rgb(bounds)};
    const DescribeOnFailure describeHost{host};
    std::vector<std::uint8_t> memory(4, 0xEE);
    const PSScaling scaling{{-2, 6, 2, 10}, {0, 0, 2, 2}}; // 4 x 4 into 2 x 2
    std::int16_t result = 1;
    Probe probe([&](ExportRecord& record) {
        const PixelMemoryDesc desc{memory.data(), 16, 8, 0, 8};
        VRect wrote{};
        result = record.channelPortProcs->readPixelsProc(firstPort(record), &scaling, &scaling.destinationRect, &desc,
                                                         &wrote);
    });
    host.run(&probeMain);
    ASSERT_EQ(result, 0);
    // Destination index i takes source index i * 4 / 2, that is 0 and 2: columns 6 and 8, rows -2
    // and 0. The list runs row by row, like the memory.
    const std::vector<std::uint8_t> expected = {
        simhost::patternSample(ctRed, 6, -2), simhost::patternSample(ctRed, 8, -2), simhost::patternSample(ctRed, 6, 0),
        simhost::patternSample(ctRed, 8, 0)};
    EXPECT_EQ(memory, expected);
}

struct PartialCase {
    const char* name;
    simhost::Fault fault;
    VRect written; // destination rectangle that must hold samples
};

// A host that writes only part of the rectangle still reports success, says
// in wroteRect what it wrote, and leaves the rest alone.
TEST(HostContracts, PartialWritesTouchOnlyTheirPart) {
    // In order: a row limit, a rectangle inside the destination, and a row limit of zero, which
    // must mean that nothing is written rather than that there is no limit.
    const PartialCase cases[] = {
        {"first two rows", {.operation = Operation::ReadPixels, .onlyRows = 2}, {0, 0, 2, 7}},
        {"sub-rectangle", {.operation = Operation::ReadPixels, .onlyRect = VRect{1, 3, 4, 6}}, {1, 3, 4, 6}},
        {"nothing", {.operation = Operation::ReadPixels, .onlyRows = 0}, {0, 0, 0, 0}},
    };
    for (const PartialCase& c : cases) {
        simhost::SimulatedHost host{simhost::HostDocument::rgb(bounds)};
        const DescribeOnFailure describeHost{host};
        host.addFault(c.fault);
        std::vector<std::uint8_t> memory(6 * 7, 0xEE);
        const PSScaling scaling{bounds, {0, 0, 6, 7}};
        VRect wrote{};
        std::int16_t result = 1;
        Probe probe([&](ExportRecord& record) {
            const PixelMemoryDesc desc{memory.data(), 7 * 8, 8, 0, 8};
            result = record.channelPortProcs->readPixelsProc(firstPort(record), &scaling, &scaling.destinationRect,
                                                             &desc, &wrote);
        });
        host.run(&probeMain);
        ASSERT_EQ(result, 0) << c.name;
        // Compares only the size of the reported rectangle, so an empty one may lie anywhere; the
        // position of the samples is settled by the loop over the memory.
        EXPECT_EQ(wrote.bottom - wrote.top, c.written.bottom - c.written.top) << c.name;
        EXPECT_EQ(wrote.right - wrote.left, c.written.right - c.written.left) << c.name;
        for (std::int32_t y = 0; y < 6; ++y) {
            for (std::int32_t x = 0; x < 7; ++x) {
                const bool in =
                    y >= c.written.top && y < c.written.bottom && x >= c.written.left && x < c.written.right;
                const std::uint8_t expected =
                    in ? simhost::patternSample(ctRed, bounds.left + x, bounds.top + y) : 0xEE;
                EXPECT_EQ(memory[static_cast<std::size_t>(y * 7 + x)], expected) << c.name << " " << x << "," << y;
            }
        }
    }
}

struct InvalidReadCase {
    const char* name;
    PSScaling scaling;
    PixelMemoryDesc desc; // data is filled in by the case
    bool nullPort;
};

// A request a real host would refuse is recorded as a violation, gets a
// non-zero result and writes nothing.
TEST(HostContracts, InvalidReadsAreViolationsAndWriteNothing) {
    const PSScaling good{bounds, {0, 0, 6, 7}};
    // The valid layout for seven columns is 56 bits a row, 8 a column, offset 0, depth 8, and each
    // case departs from a valid request in one respect. A row of 48 bits is one sample short. The
    // case outside the bounds ends at column 13 instead of 12, and its destination and row grow to
    // 8 columns with it, so that neither scaling nor overlap can be the reason for the refusal.
    const InvalidReadCase cases[] = {
        {"depth 16", good, {nullptr, 56, 8, 0, 16}, false},
        {"bit offset inside a byte", good, {nullptr, 56, 8, 4, 8}, false},
        {"rows overlap", good, {nullptr, 48, 8, 0, 8}, false},
        {"source outside the bounds", {{-3, 5, 3, 13}, {0, 0, 6, 8}}, {nullptr, 64, 8, 0, 8}, false},
        {"null port", good, {nullptr, 56, 8, 0, 8}, true},
    };
    for (const InvalidReadCase& c : cases) {
        simhost::SimulatedHost host{simhost::HostDocument::rgb(bounds)};
        const DescribeOnFailure describeHost{host};
        // Larger than the layouts above reach, so a write that should not happen lands inside the
        // vector and is seen by the comparison.
        std::vector<std::uint8_t> memory(64 * 6, 0xEE);
        // Starts at 0, the opposite of the reading tests, because here the call has to put a
        // failure in it.
        std::int16_t result = 0;
        Probe probe([&](ExportRecord& record) {
            PixelMemoryDesc desc = c.desc;
            desc.data = memory.data();
            VRect wrote{};
            result = record.channelPortProcs->readPixelsProc(c.nullPort ? nullptr : firstPort(record), &c.scaling,
                                                             &c.scaling.destinationRect, &desc, &wrote);
        });
        host.run(&probeMain);
        EXPECT_NE(result, 0) << c.name;
        // Must stop the test on a mismatch, as the next line reads element 0. Exactly one also
        // shows that a single bad argument is not reported twice.
        ASSERT_EQ(host.violations().size(), 1u) << c.name;
        EXPECT_EQ(host.violations()[0].callIndex, firstCallOf(host.log(), Operation::ReadPixels)) << c.name;
        EXPECT_EQ(memory, std::vector<std::uint8_t>(64 * 6, 0xEE)) << c.name;
    }
}

// GetString writes at most maxLength bytes, terminator included, and can be
// made to deliver other text than the length announced, or to fill the
// buffer to its end with no terminator.
TEST(HostContracts, GetStringHonoursMaxLengthAndDeliversWhatItIsTold) {
    // The deliver text replaces what GetString hands over while the announced length stays that of
    // the request; without it the request's own "abcdef" is delivered. The written bytes must
    // stand at the start of the buffer.
    struct Case {
        const char* name;
        std::optional<std::string> deliver;
        std::uint32_t maxLength;
        std::string written; // bytes written, terminator included
        bool unterminated = false;
    };
    // The explicit lengths keep embedded and final NULs, at which the plain const char*
    // constructor would stop. With a maxLength of 4 the text shrinks to three characters and a
    // terminator; offered eight characters with room for seven, the unterminated case keeps seven
    // and no zero.
    const Case cases[] = {
        {"whole text", std::nullopt, 7, std::string("abcdef\0", 7)},
        {"cut to maxLength", std::nullopt, 4, std::string("abc\0", 4)},
        {"shorter text", std::string("ab"), 7, std::string("ab\0", 3)},
        {"embedded NUL", std::string("a\0cdef", 6), 7, std::string("a\0cdef\0", 7)},
        {"filled without NUL", std::string("abcdefgh"), 7, std::string("abcdefg"), true},
        {"shorter text without NUL", std::nullopt, 7, std::string("abcdef"), true},
    };
    for (const Case& c : cases) {
        simhost::SimulatedHost host;
        const DescribeOnFailure describeHost{host};
        host.request().outputDirectory("abcdef");
        if (c.deliver || c.unterminated) {
            host.addFault(simhost::Fault{
                .operation = Operation::GetString, .deliverText = c.deliver, .fillWithoutTerminator = c.unterminated});
        }
        // Three bytes longer than the largest maxLength, so an overrun changes a 0x7F that the
        // last check looks at.
        std::string buffer(10, '\x7F');
        std::uint32_t length = 0;
        Probe probe([&](ExportRecord& record) {
            const void* suite = nullptr;
            // The sequence is acquire, convert the handle, read, free, release. The last two give
            // back what the first two took, so nothing is left held when the accounting is
            // checked.
            record.sSPBasic->AcquireSuite(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion, &suite);
            const auto* procs = static_cast<const PSActionDescriptorProcs*>(suite);
            PIActionDescriptor descriptor = nullptr;
            procs->HandleToDescriptor(record.descriptorParameters->descriptor, &descriptor);
            procs->GetStringLength(descriptor, keyOutputDirectory, &length);
            procs->GetString(descriptor, keyOutputDirectory, buffer.data(), c.maxLength);
            procs->Free(descriptor);
            record.sSPBasic->ReleaseSuite(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion);
        });
        host.run(&probeMain);
        EXPECT_TRUE(host.contractsKept()) << c.name;
        // The announced length is that of the request, six, even where the delivered text is
        // shorter or longer.
        EXPECT_EQ(length, 6u) << c.name;
        EXPECT_EQ(buffer.substr(0, c.written.size()), c.written) << c.name;
        EXPECT_EQ(buffer.substr(c.written.size()), std::string(10 - c.written.size(), '\x7F')) << c.name;
    }
}

// Each broken pairing shows up: in violations() for a call that should not
// have been made, in balanced() for something never given back.
TEST(HostContracts, AccountingCatchesEveryBrokenPairing) {
    // The two flags are independent: a missing release makes no wrong call and only unbalances,
    // whereas a superfluous call is a violation that leaves nothing held.
    struct Case {
        const char* name;
        std::function<void(ExportRecord&)> body;
        bool violation;
        bool balanced;
    };
    const auto withSuite = [](ExportRecord& record) {
        const void* suite = nullptr;
        record.sSPBasic->AcquireSuite(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion, &suite);
        return static_cast<const PSActionDescriptorProcs*>(suite);
    };
    const auto release = [](ExportRecord& record) {
        record.sSPBasic->ReleaseSuite(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion);
    };
    const Case cases[] = {
        {"suite never released", [&](ExportRecord& r) { withSuite(r); }, false, false},
        {"release of a suite not held", [&](ExportRecord& r) { release(r); }, true, true},
        {"released under another version",
         [&](ExportRecord& r) {
             withSuite(r);
             // Does not count as giving the suite back: the wrong version is a violation and the
             // acquired one stays held, hence true and false.
             r.sSPBasic->ReleaseSuite(kPSActionDescriptorSuiteName, 1);
         },
         true, false},
        {"descriptor never freed",
         [&](ExportRecord& r) {
             PIActionDescriptor d = nullptr;
             withSuite(r)->HandleToDescriptor(r.descriptorParameters->descriptor, &d);
             release(r);
         },
         false, false},
        {"double free",
         [&](ExportRecord& r) {
             const auto* procs = withSuite(r);
             PIActionDescriptor d = nullptr;
             procs->HandleToDescriptor(r.descriptorParameters->descriptor, &d);
             procs->Free(d);
             // The second free must be recorded without disturbing the count, so the case still
             // ends balanced.
             procs->Free(d);
             release(r);
         },
         true, true},
        {"use after free",
         [&](ExportRecord& r) {
             const auto* procs = withSuite(r);
             PIActionDescriptor d = nullptr;
             procs->HandleToDescriptor(r.descriptorParameters->descriptor, &d);
             procs->Free(d);
             Boolean present = 0;
             // HasKey neither takes nor gives back anything, so the balance cannot show this call;
             // only a check of the descriptor itself can.
             procs->HasKey(d, keyIncludeSelection, &present);
             release(r);
         },
         true, true},
        {"Convert8 without the colour suite",
         [&](ExportRecord& r) {
             const void* suite = nullptr;
             r.sSPBasic->AcquireSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion, &suite);
             const auto* colour = static_cast<const PSColorSpaceSuite1*>(suite);
             // Released before the conversion but with the table pointer kept, so the call arrives
             // while the suite is not held. The table must therefore stay callable after the
             // release for the host to record it.
             r.sSPBasic->ReleaseSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion);
             Color8 cmyk[1] = {{1, 2, 3, 4}};
             colour->Convert8(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, cmyk, 1);
         },
         true, true},
    };
    for (const Case& c : cases) {
        simhost::SimulatedHost host;
        const DescribeOnFailure describeHost{host};
        Probe probe(c.body);
        host.run(&probeMain);
        EXPECT_EQ(!host.violations().empty(), c.violation) << c.name;
        EXPECT_EQ(host.balanced(), c.balanced) << c.name;
    }
}

// Convert8 converts in place by the published rule, count by count.
TEST(HostContracts, Convert8FollowsItsRuleAndChecksItsCount) {
    simhost::SimulatedHost host;
    const DescribeOnFailure describeHost{host};
    // Four packed colours of four bytes. Stored inks run backwards, 255 meaning none, and the
    // fourth byte scales the other three: 128 * 200 / 255 gives 100. After the call the first byte
    // is a marker and the result sits in the other three. The last colour lies beyond the count of
    // 3.
    std::vector<std::uint8_t> colours = {255, 255, 255, 255, 0, 128, 255, 200, 10, 20, 30, 0, 9, 9, 9, 9};
    const std::vector<std::uint8_t> before = colours;
    // Both start at the opposite of what is expected, so a call that is not made fails the test.
    std::int32_t converted = 1;
    std::int32_t empty = 0;
    Probe probe([&](ExportRecord& record) {
        const void* suite = nullptr;
        record.sSPBasic->AcquireSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion, &suite);
        const auto* colour = static_cast<const PSColorSpaceSuite1*>(suite);
        auto* packed = reinterpret_cast<Color8*>(colours.data());
        converted = colour->Convert8(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, packed, 3);
        // A count of zero is refused, and this is the one violation counted below; the refusal
        // must leave the three converted colours as they are.
        empty = colour->Convert8(plugIncolorServicesCMYKSpace, plugIncolorServicesRGBSpace, packed, 0);
        record.sSPBasic->ReleaseSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion);
    });
    host.run(&probeMain);
    EXPECT_EQ(converted, 0);
    EXPECT_NE(empty, 0);
    EXPECT_EQ(host.violations().size(), 1u);
    const std::vector<std::uint8_t> expected = {
        // clang-format off
        simhost::convert8Marker, 255, 255, 255, // no ink: white
        simhost::convert8Marker, 0, 100, 200,   // (0, 128, 255) scaled by 200/255
        simhost::convert8Marker, 0, 0, 0,       // full black
        9, 9, 9, 9,                             // beyond the count: untouched
        // clang-format on
    };
    EXPECT_EQ(colours, expected);
    EXPECT_NE(colours, before);
}

} // namespace

namespace {

// The host sees every byte a module changes where it may not, and names the
// field; the fields a call may write pass.
TEST(HostContracts, StrayWritesAreNamedByTheirField) {
    struct Case {
        const char* name;
        std::int16_t selector;
        std::function<void(ExportRecord&)> write;
        const char* violation; // nullptr: the write is allowed
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"start writes its four fields", exportSelectorStart,
         [](ExportRecord& r) {
             r.dirty = 0;
             r.theRect = Rect{0, 0, 0, 0};
             r.PluginUsing32BitCoordinates = 1;
             r.theRect32 = VRect{0, 0, 0, 0};
         },
         nullptr},
        {"prepare writes maxData", exportSelectorPrepare, [](ExportRecord& r) { r.maxData = 0; }, nullptr},
        {"maxData in start", exportSelectorStart, [](ExportRecord& r) { r.maxData = 0; }, "ExportRecord.maxData"},
        {"dirty in prepare", exportSelectorPrepare, [](ExportRecord& r) { r.dirty = 0; }, "ExportRecord.dirty"},
        {"reserved", exportSelectorStart, [](ExportRecord& r) { r.reserved[105] = 0; }, "ExportRecord.reserved"},
        {"padding", exportSelectorStart,
         [](ExportRecord& r) { reinterpret_cast<unsigned char*>(&r)[4] = 0; },
         "ExportRecord.padding before abortProc"},
        // What a dirty declared 16 bits wide would write: the padding after it too.
        {"dirty as 16 bits", exportSelectorStart,
         [](ExportRecord& r) {
             // The dirty field is a single byte at offset 1102. On a little-endian machine the
             // value puts 01 there, which start may write, and 00 into the padding byte at 1103,
             // which is the one reported.
             const std::uint16_t wide = 1;
             std::memcpy(reinterpret_cast<unsigned char*>(&r) + offsetof(ExportRecord, dirty), &wide, sizeof wide);
         },
         "ExportRecord.padding before selectBBox (byte 1103)"},
        {"a host pointer", exportSelectorStart, [](ExportRecord& r) { r.documentInfo = nullptr; },
         "ExportRecord.documentInfo"},
        {"the document", exportSelectorStart, [](ExportRecord& r) { r.documentInfo->fileSpecX = nullptr; },
         "ReadImageDocumentDesc.fileSpecX"},
        {"a channel descriptor", exportSelectorStart,
         [](ExportRecord& r) { r.documentInfo->mergedCompositeChannels->next->limitBounds.right = 0; },
         "ReadChannelDesc #1.limitBounds"},
        {"the descriptor parameters", exportSelectorStart,
         [](ExportRecord& r) { r.descriptorParameters->recordInfo = 7; }, "PIDescriptorParameters.recordInfo"},
        {"a suite table", exportSelectorStart, [](ExportRecord& r) { r.sSPBasic->Undefined = nullptr; },
         "SPBasicSuite.Undefined"},
        {"the error string of a call that did not fail", exportSelectorStart,
         [](ExportRecord& r) { (*r.errorString)[0] = 3; }, "errorString buffer.length byte"},
    };
    // clang-format on
    for (const Case& c : cases) {
        simhost::SimulatedHost host{simhost::HostDocument::rgb(bounds)};
        const DescribeOnFailure describeHost{host};
        Probe probe(c.write);
        // The selector decides what is allowed: the same write to maxData passes in prepare and is
        // a violation in start.
        host.run(&probeMain, c.selector);
        if (c.violation == nullptr) {
            EXPECT_TRUE(host.violations().empty()) << c.name;
        } else {
            // One violation per field, however many of its bytes changed: clearing the
            // documentInfo pointer alters several bytes and still counts once.
            ASSERT_EQ(host.violations().size(), 1u) << c.name;
            EXPECT_NE(host.violations()[0].contract.find(c.violation), std::string::npos) << c.name;
        }
    }
}

// A call through a slot the host does not serve lands in a trap that names
// the slot and answers with a failure.
TEST(HostContracts, UnservedSlotsTrapAndNameTheirSlot) {
    using Slot = std::int16_t (*)(void*, std::uint32_t, void*);
    // Gives the differently named slots one callable signature, whose 16-bit result is where the
    // trap's answer arrives.
    const auto callThrough = [](UnusedHostProc slot) { return reinterpret_cast<Slot>(slot)(nullptr, 0, nullptr); };
    struct Case {
        const char* name;
        std::function<std::int16_t(ExportRecord&)> call;
        const char* violation;
    };
    const std::vector<Case> cases = {
        {"SPBasicSuite", [&](ExportRecord& r) { return callThrough(r.sSPBasic->IsEqual); },
         "slot 2 (IsEqual) of SPBasicSuite"},
        {"the descriptor suite",
         [&](ExportRecord& r) {
             const void* suite = nullptr;
             r.sSPBasic->AcquireSuite(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion, &suite);
             // The answer is kept while the suite is released, because the check for balance below
             // applies to this case too.
             const std::int16_t result = callThrough(static_cast<const PSActionDescriptorProcs*>(suite)->GetKey);
             r.sSPBasic->ReleaseSuite(kPSActionDescriptorSuiteName, kPSActionDescriptorSuiteVersion);
             return result;
         },
         "slot 3 (GetKey) of PSActionDescriptorProcs"},
        {"the colour-space suite",
         [&](ExportRecord& r) {
             const void* suite = nullptr;
             r.sSPBasic->AcquireSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion, &suite);
             const std::int16_t result = callThrough(static_cast<const PSColorSpaceSuite1*>(suite)->Convert16);
             r.sSPBasic->ReleaseSuite(kPSColorSpaceSuiteName, kPSColorSpaceSuiteVersion);
             return result;
         },
         "slot 7 (Convert16) of PSColorSpaceSuite1"},
        {"ChannelPortProcs", [&](ExportRecord& r) { return callThrough(r.channelPortProcs->writeBasePixelsProc); },
         "slot 1 (writeBasePixelsProc) of ChannelPortProcs"},
    };
    for (const Case& c : cases) {
        simhost::SimulatedHost host{simhost::HostDocument::rgb(bounds)};
        const DescribeOnFailure describeHost{host};
        std::int16_t result = 0;
        Probe probe([&](ExportRecord& r) { result = c.call(r); });
        host.run(&probeMain);
        EXPECT_EQ(result, simhost::trapResult) << c.name;
        ASSERT_EQ(host.violations().size(), 1u) << c.name;
        EXPECT_NE(host.violations()[0].contract.find(c.violation), std::string::npos) << c.name;
        EXPECT_TRUE(host.balanced()) << c.name;
    }
}

// At page ends, every structure the module is handed ends exactly at a page
// boundary, so that the next byte is on the inaccessible page.
TEST(HostContracts, PageEndPlacementEndsEveryStructureAtAPageBoundary) {
    simhost::SimulatedHost host{simhost::HostDocument::rgb(bounds, {.transparency = true, .selection = true})};
    const DescribeOnFailure describeHost{host};
    host.shape().placement = simhost::StructurePlacement::PageEnd;
    // Collects addresses during the run; afterwards they are used as numbers and not followed,
    // since the structures belong to the call.
    std::vector<std::pair<const void*, std::size_t>> structures;
    Probe probe([&](ExportRecord& r) {
        const ReadImageDocumentDesc* d = r.documentInfo;
        structures = {{&r, sizeof r},
                      {d, sizeof *d},
                      {d->mergedTransparency, sizeof(ReadChannelDesc)},
                      {d->selection, sizeof(ReadChannelDesc)},
                      {r.descriptorParameters, sizeof(PIDescriptorParameters)},
                      {r.errorString, sizeof(Str255)},
                      {r.channelPortProcs, sizeof(ChannelPortProcs)},
                      {r.sSPBasic, sizeof(SPBasicSuite)}};
        for (const ReadChannelDesc* node = d->mergedCompositeChannels; node != nullptr; node = node->next) {
            structures.emplace_back(node, sizeof *node);
        }
    });
    host.run(&probeMain);
    // Eight fixed structures plus three colour channels. The check also keeps the loop below from
    // passing on an empty list when the probe did not run.
    ASSERT_EQ(structures.size(), 11u);
    const std::size_t page = simhost::GuardedPages::pageSize();
    for (const auto& [start, size] : structures) {
        // A 256-byte string buffer on a 4096-byte page, for instance, must start at offset 3840.
        // Ending at the boundary and starting on a multiple of 8 go together only for sizes
        // divisible by 8.
        EXPECT_EQ((reinterpret_cast<std::uintptr_t>(start) + size) % page, 0u) << "a structure of " << size << " bytes";
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % 8, 0u);
    }
    EXPECT_TRUE(host.violations().empty());
}

} // namespace
