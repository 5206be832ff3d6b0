/*
 * Supplies the shared parts of a scenario: its equality, the codes of the request keys, the usual
 * composite lists and a ready-made RGB capture. Scenario equality builds on the read-fault
 * equality and on sameShape, and successfulRgbCapture takes its channels from standardComposite,
 * the same list that the byte layout in ScenarioBytes.cpp shortens to a single zero byte.
 */
#include "fuzz/start_call/Scenario.h"

#include "request/RequestKeys.h"
#include "simhost/ChannelReader.h"

namespace fuzzcheck {

namespace {

using simhost::sameRect;

bool sameShape(const simhost::RecordShape& a, const simhost::RecordShape& b) {
    return a.errorString == b.errorString && a.descriptorParameters == b.descriptorParameters &&
           a.documentInfo == b.documentInfo && a.channelPortProcs == b.channelPortProcs && a.sSPBasic == b.sSPBasic;
}

} // namespace

std::uint32_t requestKey(std::size_t index) {
    // The entries must stay in the order of KeyIndex, because the index is the position in this
    // table: kLeft is 2 and gives keyLeft. An index of kKeyCount or more makes at() throw
    // std::out_of_range.
    static constexpr std::array<std::uint32_t, kKeyCount> keys{
        keyMarkDirty, keyOutputDirectory, keyLeft, keyTop, keyRight, keyBottom, keyIncludeSelection};
    return keys.at(index);
}

bool operator==(const ReadFaultChoice& a, const ReadFaultChoice& b) {
    // Both sides must agree on having a rectangle before either one is dereferenced; two unset
    // rectangles count as equal.
    const bool sameOnlyRect =
        a.onlyRect.has_value() == b.onlyRect.has_value() && (!a.onlyRect || sameRect(*a.onlyRect, *b.onlyRect));
    return a.nth == b.nth && a.channel == b.channel && a.result == b.result && a.onlyRows == b.onlyRows && sameOnlyRect;
}

bool operator==(const Scenario& a, const Scenario& b) {
    // Written out by hand, so a field added to Scenario must be added here too, or two scenarios
    // that differ only in it compare equal.
    return a.selector == b.selector && a.imageMode == b.imageMode && a.depth == b.depth &&
           sameRect(a.bounds, b.bounds) && a.compositeNull == b.compositeNull && a.composite == b.composite &&
           a.transparency == b.transparency && a.selection == b.selection && a.icc == b.icc && a.keys == b.keys &&
           sameShape(a.shape, b.shape) && a.descriptorSuiteRefusal == b.descriptorSuiteRefusal &&
           a.colorOffer == b.colorOffer && a.colorSuiteRefusal == b.colorSuiteRefusal &&
           a.descriptorFaults == b.descriptorFaults && a.readFaults == b.readFaults &&
           a.convertFaults == b.convertFaults && a.failCalls == b.failCalls && a.icmFault == b.icmFault &&
           a.srgb == b.srgb;
}

std::vector<NodeChoice> standardComposite(std::int32_t imageMode) {
    const bool cmyk = imageMode == 4;
    std::vector<NodeChoice> nodes;
    // Mode 4 gives the types 4 to 7, any other mode the types 1 to 3; the pattern id of each node
    // equals its type.
    const int first = cmyk ? 4 : 1;
    const int count = cmyk ? 4 : 3;
    for (int type = first; type < first + count; ++type) {
        nodes.push_back(NodeChoice{static_cast<std::int16_t>(type), true, type, {}});
    }
    return nodes;
}

simhost::ColorSuiteOffer offeredColorSuite(ColorOfferChoice choice) {
    switch (choice) {
    case ColorOfferChoice::NullPointer: return simhost::ColorSuiteOffer::NullPointer;
    case ColorOfferChoice::NullConvert8: return simhost::ColorSuiteOffer::NullConvert8;
    case ColorOfferChoice::Available:
    // A refusal does not change the offer itself, so it maps to Available like the plain case.
    case ColorOfferChoice::Refused: break;
    }
    return simhost::ColorSuiteOffer::Available;
}

Scenario successfulRgbCapture(VRect bounds) {
    Scenario scenario;
    scenario.bounds = bounds;
    scenario.composite = standardComposite(3);
    scenario.selection.present = true;
    scenario.keys[kSavedState] = KeyChoice{KeyChoice::Kind::Boolean, 0, 0, {}};
    // The empty text adds nothing to the run directory's path.
    scenario.keys[kOutputDirectory] = KeyChoice{KeyChoice::Kind::String, 0, 0, {}};
    scenario.keys[kLeft] = KeyChoice{KeyChoice::Kind::Integer, 0, bounds.left, {}};
    scenario.keys[kTop] = KeyChoice{KeyChoice::Kind::Integer, 0, bounds.top, {}};
    scenario.keys[kRight] = KeyChoice{KeyChoice::Kind::Integer, 0, bounds.right, {}};
    scenario.keys[kBottom] = KeyChoice{KeyChoice::Kind::Integer, 0, bounds.bottom, {}};
    scenario.keys[kIncludeSelection] = KeyChoice{KeyChoice::Kind::Boolean, 1, 0, {}};
    return scenario;
}

} // namespace fuzzcheck
