/*
 * Builds the captures for the reliability tests by wrapping a document around a region and pairing
 * it with its kind of conversion. Builders called without a region pass on a default one, small
 * for RGB and large for CMYK. The profile bytes are read from disk on first use and then shared.
 */
#include "tests/reliability/CaptureScenario.h"

#include <stdexcept>

#include "tools/common/WholeFile.h"

namespace reliability {

namespace {

// Bounds away from the origin, so that a coordinate mix-up shows.
constexpr VRect smallRegion{12, 22, 15, 27}; // 5 x 3
constexpr VRect largeRegion{4, 7, 132, 263}; // 256 x 128 = 32,768 pixels

// The document around a region: two pixels more on every side, so that the
// region lies away from the document's edges and its origin.
VRect boundsAround(const VRect& region) {
    // The small region {12, 22, 15, 27} gets the bounds {10, 20, 17, 29}, a document of 9 x 7
    // pixels around 5 x 3.
    return VRect{region.top - 2, region.left - 2, region.bottom + 2, region.right + 2};
}

std::string profilePath() {
#if defined(_WIN32)
    // The prefix is joined to the path at compile time, so QBV_CMYK_PROFILE must be defined as a
    // string literal.
    return "Z:" QBV_CMYK_PROFILE; // the test runs under Wine, the file is on the Linux side
#else
    return QBV_CMYK_PROFILE;
#endif
}

} // namespace

std::uint64_t CaptureScenario::pixelCount() const {
    // Each edge is widened before the subtraction, so far-apart edges cannot overflow 32 bits. The
    // edges must be in order, since a negative difference would turn into a huge unsigned number.
    return static_cast<std::uint64_t>(std::int64_t{region.right} - region.left) *
           static_cast<std::uint64_t>(std::int64_t{region.bottom} - region.top);
}

simhost::Request CaptureScenario::request(const std::string& encodedDirectory) const {
    return request().outputDirectory(encodedDirectory);
}

simhost::Request CaptureScenario::request() const {
    return simhost::Request{}.region(region).dirty(requestDirty).selection(1);
}

CaptureScenario rgbScenario() {
    return rgbScenario(smallRegion);
}

CaptureScenario rgbScenario(const VRect& region) {
    return CaptureScenario{"rgb", Conversion::None,
                           simhost::HostDocument::rgb(boundsAround(region), {.transparency = true, .selection = true}),
                           region};
}

CaptureScenario cmykHostScenario() {
    return cmykHostScenario(largeRegion);
}

CaptureScenario cmykHostScenario(const VRect& region) {
    return CaptureScenario{"cmyk_host_suite", Conversion::HostSuite,
                           simhost::HostDocument::cmyk(boundsAround(region), {.transparency = true, .selection = true}),
                           region};
}

CaptureScenario cmykProfileScenario() {
    return cmykProfileScenario(largeRegion);
}

CaptureScenario cmykProfileScenario(const VRect& region) {
    simhost::HostDocument document =
        simhost::HostDocument::cmyk(boundsAround(region), {.transparency = true, .selection = true});
    // The profile is attached before the document is moved into the scenario.
    document.icc = simhost::IccProfile::embedded(cmykProfileBytes());
    return CaptureScenario{"cmyk_profile", Conversion::DocumentIcc, std::move(document), region};
}

std::vector<NamedScenario> namedScenarios() {
    // The lambdas capture nothing and so convert to the plain function pointer in NamedScenario.
    // Listing the scenarios builds no document and reads no profile; that happens when make is
    // called.
    return {NamedScenario{"rgb", [] { return rgbScenario(); }},
            NamedScenario{"cmyk_host_suite", [] { return cmykHostScenario(); }},
            NamedScenario{"cmyk_profile", [] { return cmykProfileScenario(); }}};
}

const std::vector<std::uint8_t>& cmykProfileBytes() {
    // Initialised once, on the first call, and the returned reference stays valid until the
    // program's statics are destroyed. If the read throws, the initialisation does not count as
    // done and the next call tries again.
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> read = toolcommon::readFileBytes(profilePath());
        if (read.empty()) {
            throw std::runtime_error("cannot read " + profilePath() + ": it is empty");
        }
        return read;
    }();
    return bytes;
}

} // namespace reliability
