/*
 * Builds two lists of fuzzer seeds, each paired with the outcome expected of it. A start-call
 * scenario begins as a successful RGB capture; small helpers take it by value, change one aspect
 * and hand it back, so calls can be nested. The group functions append the results through one
 * AddSeed functor to a vector that startCallSeeds owns and returns. pathSeeds is independent of
 * all that: a table of encoded texts with either the decoded UTF-16 or the error message.
 */
#include "fuzz/seeds/SeedScenarios.h"

#include <limits>

namespace fuzzcheck {

namespace {

using simhost::ChannelRef;
using simhost::Operation;
using Kind = KeyChoice::Kind;

constexpr VRect kSmall{0, 0, 3, 5};    // top, left, bottom, right: 5 x 3 at the origin
constexpr VRect kAway{10, 20, 18, 30}; // 10 x 8, top 10, left 20
// The ends of the 32-bit range, for region edges whose difference no longer fits: kMax - kMin is
// 4294967295.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

Scenario rgb(VRect bounds = kSmall) {
    return successfulRgbCapture(bounds);
}

// Mode and composite list change together, because the channels looked for depend on the mode.
// Keys, selection and the rest stay as in the RGB capture, so a CMYK seed differs from its RGB
// counterpart in the colour handling alone.
Scenario cmyk(VRect bounds = kSmall) {
    Scenario s = successfulRgbCapture(bounds);
    s.imageMode = 4;
    s.composite = standardComposite(4);
    return s;
}

// Sets the bytes and clears the null pointer, but leaves the size choice as it was. Callers that
// want an odd size change s.icc.size on the returned scenario.
Scenario withProfile(Scenario s, IccChoice::Bytes bytes = IccChoice::Bytes::CmykProfile) {
    s.icc.bytes = bytes;
    s.icc.nullPointer = false;
    return s;
}

// The arguments run left, top, right, bottom, unlike VRect, which runs top, left, bottom, right.
// Only the integers of the four keys are replaced, so nothing here checks them against the bounds;
// several seeds depend on that.
Scenario region(Scenario s, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    s.keys[kLeft].integer = left;
    s.keys[kTop].integer = top;
    s.keys[kRight].integer = right;
    s.keys[kBottom].integer = bottom;
    return s;
}

// Replaces the text alone; the key keeps its kind, so it is still delivered as a directory.
Scenario into(Scenario s, std::string suffix) {
    s.keys[kOutputDirectory].text = std::move(suffix);
    return s;
}

// Replaces the whole choice. A default KeyChoice{} makes the key absent, which is how the seeds
// for missing keys are built.
Scenario key(Scenario s, std::size_t index, KeyChoice option) {
    s.keys[index] = std::move(option);
    return s;
}

// Appends instead of replacing, so faults can be stacked on one scenario;
// directory-absent-length-made-up needs two.
Scenario descriptorFault(Scenario s, DescriptorFaultChoice fault) {
    s.descriptorFaults.push_back(std::move(fault));
    return s;
}

// A call that answers with an error code. An empty key means that the fault is not tied to one
// key, as for HandleToDescriptor, which reads none.
DescriptorFaultChoice failing(Operation operation, std::optional<std::size_t> on, std::int16_t result) {
    DescriptorFaultChoice fault;
    fault.operation = operation;
    fault.key = on;
    fault.result = result;
    return fault;
}

// A call that still reports success but hands back a made-up value, because the result keeps its
// default. This reaches the checks on the value itself, which an error code would cut short.
DescriptorFaultChoice storing(Operation operation, std::optional<std::size_t> on, std::int64_t value) {
    DescriptorFaultChoice fault;
    fault.operation = operation;
    fault.key = on;
    fault.storeValue = value;
    return fault;
}

// Adds a seed with the outcome the rules give it: nothing for a success.
class AddSeed {
public:
    // Holds a reference to the caller's vector, which must outlive the functor. The call operator
    // can be const because it changes the vector and not the functor.
    explicit AddSeed(std::vector<StartCallSeed>& seeds) : seeds_(seeds) {}

    // No failure and an empty failure differ: nullopt expects a capture without an error, while ""
    // expects a failure whose message could not be delivered.
    void operator()(std::string name, Scenario s, std::optional<std::string> failure = std::nullopt) const {
        seeds_.push_back(StartCallSeed{std::move(name), std::move(s), std::move(failure)});
    }

private:
    std::vector<StartCallSeed>& seeds_;
};

// The entry point and the record: the selectors, what the record lacks, and
// the results of the give-back calls.
void entrySeeds(const AddSeed& add) {
    add("rgb-whole-document", rgb());
    // 1 is left out, the rest are expected to end quietly: no message is given, so an unknown
    // selector counts as a success and not as an error.
    for (const std::int16_t selector : {0, 2, 3, 4, -1}) {
        Scenario s = rgb();
        s.selector = selector;
        add("selector-" + std::to_string(selector) + "-does-nothing", s);
    }
    {
        Scenario s = rgb();
        s.shape.sSPBasic = false;
        add("no-suite-access", s, "Photoshop read ports unavailable");
    }
    {
        Scenario s = rgb();
        s.shape.channelPortProcs = simhost::RecordShape::Ports::NullReadPixels;
        add("no-pixel-reader", s, "Photoshop read ports unavailable");
    }
    {
        // The refusal code is repeated in the expected text. Messages for failed host calls follow
        // this pattern, the step and then the result, so changing the number here means changing
        // the string too.
        Scenario s = rgb();
        s.descriptorSuiteRefusal = -1;
        add("descriptor-suite-refused", s, "Acquire descriptor suite: -1");
    }
    {
        Scenario s = rgb();
        s.shape.descriptorParameters = simhost::RecordShape::Parameters::NullDescriptor;
        add("request-without-descriptor", s, "Missing capture request");
    }
    {
        // Two changes are needed: the absent selection makes the capture fail, and the absent
        // error string leaves nowhere to put the reason. The expected message is therefore empty
        // and not "Selection port unavailable".
        Scenario s = rgb();
        s.shape.errorString = false;
        s.selection.present = false;
        add("failure-without-error-string", s, "");
    }
    // The first Free and the first ReleaseSuite answer -7 and -8, yet success is expected, since
    // the codes of the give-back calls must not turn a finished capture into a failure. The lambda
    // is called on the spot to build the scenario inside the argument.
    add("rgb-free-and-release-results-ignored", [] {
        Scenario s = rgb();
        s.failCalls.push_back(FailCallChoice{Operation::Free, 1, -7});
        s.failCalls.push_back(FailCallChoice{Operation::ReleaseSuite, 1, -8});
        return s;
    }());
}

// The request's saved state and the output directory's length and text as
// the host delivers them.
void requestTextSeeds(const AddSeed& add) {
    add("read-request-refused", descriptorFault(rgb(), failing(Operation::HandleToDescriptor, std::nullopt, -1715)),
        "Read request: -1715");
    add("saved-state-missing", key(rgb(), kSavedState, KeyChoice{}), "Saved state: -1715");
    add("directory-of-wrong-kind", key(rgb(), kOutputDirectory, KeyChoice{Kind::Integer, 0, 7, {}}),
        "Output path length: -1700");
    // 16000 is the longest length accepted and 16001, in the next seed, the first refused. Here
    // the text that arrives is shorter than announced, which is no error.
    add("rgb-path-length-16000-text-shorter",
        descriptorFault(rgb(), storing(Operation::GetStringLength, kOutputDirectory, 16000)));
    add("path-length-16001", descriptorFault(rgb(), storing(Operation::GetStringLength, kOutputDirectory, 16001)),
        "Invalid output path length");
    add("path-length-zero", descriptorFault(rgb(), storing(Operation::GetStringLength, kOutputDirectory, 0)),
        "Invalid output path length");
    // 32767 is the largest value the 16-bit result can hold, so it must come through to the
    // message unchanged.
    add("directory-text-refused", descriptorFault(rgb(), failing(Operation::GetString, kOutputDirectory, 32767)),
        "Output path: 32767");
    // The count of 15 is needed: 4 characters, the NUL and 10 more. Without it the string would
    // end at the NUL and hold just "/sub". The key's own text has 19 characters, more than the 15
    // delivered.
    add("rgb-directory-text-with-nul-inside", descriptorFault(into(rgb(), "/a-longer-directory"), [] {
            DescriptorFaultChoice fault;
            fault.operation = Operation::GetString;
            fault.deliverSuffix = std::string("/sub\0/elsewhere", 15);
            return fault;
        }()));
    // The length is announced, the text is not there: nothing written, a
    // NUL first, or no key behind a length a fault made up.
    DescriptorFaultChoice nothing;
    // No result is set in this fault or the next, so GetString reports success and only a look at
    // the buffer can reveal that the text is missing.
    nothing.operation = Operation::GetString;
    nothing.storeNothing = true;
    add("directory-text-not-written", descriptorFault(rgb(), nothing), "Invalid output path length");
    DescriptorFaultChoice nulFirst;
    nulFirst.operation = Operation::GetString;
    nulFirst.deliverNulFirst = true;
    add("directory-text-nul-first", descriptorFault(rgb(), nulFirst), "Invalid output path length");
    // The key is absent, so two faults work together: one makes up a length of 255 to pass the
    // length check, the other lets the read of the text succeed.
    Scenario s = descriptorFault(key(rgb(), kOutputDirectory, KeyChoice{}),
                                 storing(Operation::GetStringLength, kOutputDirectory, 255));
    DescriptorFaultChoice answered; // GetString answers 0, a success, for the absent key
    answered.operation = Operation::GetString;
    answered.key = kOutputDirectory;
    add("directory-absent-length-made-up", descriptorFault(s, answered), "Invalid output path length");
}

// The region keys against the bounds, and the document's mode and depth.
void regionSeeds(const AddSeed& add) {
    {
        // The region covers columns 22 to 27 and rows 12 to 15, so 5 x 3 pixels strictly inside
        // bounds that start at column 20, row 10. Mixing up document and region coordinates would
        // show here, but not in a document at the origin. The value 0x42 tells a plain copy from
        // one normalised to 0 or 1.
        Scenario s = region(into(rgb(kAway), "/sub"), 22, 12, 27, 15);
        s.transparency.present = true;
        s.keys[kSavedState].boolean = 0x42; // copied into dirty unchanged
        add("rgb-region-away-from-origin-into-earlier-capture", s);
    }
    // The last pixel of the 5 x 3 document: right and bottom equal the bounds, which is allowed
    // because those edges are exclusive.
    add("rgb-one-pixel", region(rgb(), 4, 2, 5, 3));
    add("top-missing", key(rgb(), kTop, KeyChoice{}), "Top: -1715");
    {
        // The fault counts calls, not keys, so it relies on bottom being the fourth integer read.
        // If the order of the reads changes, the number here must follow or another key's name
        // appears in the message.
        Scenario s = rgb();
        s.failCalls.push_back(FailCallChoice{Operation::GetInteger, 4, 65537}); // 'pBot': 65537 is 1 in 16 bits
        add("bottom-result-narrowed", s, "Bottom: 1");
    }
    // Left is 19, one column before the bounds begin at 20; the other three edges lie exactly on
    // the bounds.
    add("region-outside-bounds", region(rgb(kAway), 19, 10, 30, 18), "Capture region invalid or too large");
    add("region-empty", region(rgb(), 2, 0, 2, 3), "Capture region invalid or too large");
    // The width is 4294967295, which wraps to -1 in 32 bits.
    add("region-widest-coordinates", region(rgb(), kMin, 0, kMax, 1), "Capture region invalid or too large");
    // Bottom minus top is -4294967295, which wraps to 1 in 32 bits. Such a difference would look
    // like a valid height of one row, so the edges must be compared or subtracted in a wider type.
    add("region-inverted-extremes", region(rgb(), 0, kMax, 1, kMin), "Capture region invalid or too large");
    {
        // The second seed has two faults, the depth and a right edge of 6 in a document 5 wide.
        // Its message is the region's, which fixes the order: the region is checked before mode
        // and depth.
        Scenario s = rgb();
        s.depth = 16;
        add("rgb-16-bit", s, "Native capture requires RGB or CMYK 8-bit");
        add("rgb-16-bit-bad-region", region(s, 0, 0, 6, 3), "Capture region invalid or too large");
    }
    {
        Scenario s = rgb();
        s.imageMode = 1;
        add("grayscale", s, "Native capture requires RGB or CMYK 8-bit");
    }
}

// The 'pSel' key and the selection node it asks for.
void selectionSeeds(const AddSeed& add) {
    // An absent key means that the selection is wanted; the last seed of this group shows it,
    // failing when the key is absent and no selection is offered.
    add("rgb-without-selection-key", key(rgb(), kIncludeSelection, KeyChoice{}));
    {
        // With the key present and false, the missing selection node must not matter.
        Scenario s = key(rgb(), kIncludeSelection, KeyChoice{Kind::Boolean, 0, 0, {}});
        s.selection.present = false;
        add("rgb-selection-not-wanted-none-offered", s);
    }
    {
        // The 0 passed to storing is discarded again by reset. What remains is a HasKey that
        // reports success without writing its answer, and the capture is still expected to
        // succeed.
        DescriptorFaultChoice absent = storing(Operation::HasKey, kIncludeSelection, 0);
        absent.storeValue.reset();
        absent.storeNothing = true;
        add("rgb-has-key-stores-nothing", descriptorFault(rgb(), absent));
    }
    add("selection-flag-refused", descriptorFault(rgb(), failing(Operation::HasKey, kIncludeSelection, -1)),
        "Selection flag: -1");
    add("selection-state-of-wrong-kind", key(rgb(), kIncludeSelection, KeyChoice{Kind::Integer, 0, 1, {}}),
        "Selection state: -1700");
    // The same absent key as in the first seed, now without a selection node, so the default of
    // wanting one leads to a failure.
    Scenario s = key(rgb(), kIncludeSelection, KeyChoice{});
    s.selection.present = false;
    add("selection-wanted-none-offered", s, "Selection port unavailable");
}

// The composite list, the ports and what ReadPixels answers.
void channelReadSeeds(const AddSeed& add) {
    {
        // Type 2 appears twice, and types 5 and -1 do not belong to an RGB document. Neither may
        // disturb the capture: the foreign nodes are passed over even though their second field is
        // false.
        Scenario s = rgb();
        s.composite = {NodeChoice{1, true, 16, {}}, NodeChoice{2, true, 17, {}},  NodeChoice{3, true, 18, {}},
                       NodeChoice{2, true, 19, {}}, NodeChoice{5, false, 20, {}}, NodeChoice{-1, false, 21, {}}};
        add("rgb-duplicate-green-and-foreign-nodes", s);
    }
    {
        // Neither fault sets a result, so ReadPixels reports success while writing only part of
        // what was asked: one row of three in the second read, and in the transparency read one
        // row of two pixels. Success is expected, so the pixels left unwritten must still have
        // defined values.
        ReadFaultChoice partial;
        partial.nth = 2;
        partial.onlyRows = 1;
        Scenario s = rgb();
        s.transparency.present = true;
        s.readFaults.push_back(partial);
        ReadFaultChoice corner;
        corner.channel = ChannelRef::transparency();
        corner.onlyRect = VRect{1, 1, 2, 3};
        s.readFaults.push_back(corner);
        add("rgb-host-writes-only-part-of-the-region", s);
    }
    {
        Scenario s = rgb();
        s.composite = {NodeChoice{1, true, 16, {}}, NodeChoice{3, true, 17, {}}};
        add("rgb-without-green", s, "Missing channel port");
    }
    {
        Scenario s = rgb();
        s.compositeNull = true;
        add("no-composite-list", s, "Missing channel port");
    }
    {
        // A transparency node that is present but has no port is an error with the same message as
        // a missing colour channel; it is not treated as a document without transparency.
        Scenario s = cmyk();
        s.transparency = OptionalNodeChoice{true, false};
        add("cmyk-transparency-without-port", s, "Missing channel port");
    }
    Scenario s = rgb();
    // The first read succeeds, so the failure arrives when part of the work is already done and
    // has to be given back.
    ReadFaultChoice fault;
    fault.nth = 2;
    fault.result = -9;
    s.readFaults.push_back(fault);
    add("second-read-fails", s, "ReadPixels: -9");
}

// Paper (no ink: 255), full ink (0) and values between, so that both ends of
// every conversion occur; 7 x 5 leaves colours over after groups of four.
Scenario paperAndFullInk() {
    // 5 rows of 7 columns are 35 pixels: eight groups of four and three left over.
    Scenario s = cmyk(VRect{0, 0, 5, 7});
    s.composite = {NodeChoice{4, true, 16, "\xFF\x00\x80\x01"}, NodeChoice{5, true, 17, "\xFF\x00\x7F"},
                   NodeChoice{6, true, 18, "\xFF\xFE\x00"}, NodeChoice{7, true, 19, "\xFF\xFF\x00\x01\x80"}};
    return s;
}

// CMYK the host way: the colour-space suite's Convert8, and the profiles
// that leave a document on it.
void hostConversionSeeds(const AddSeed& add) {
    add("cmyk-host-way", cmyk());
    add("cmyk-host-way-paper-and-full-ink", paperAndFullInk());
    // 170 x 200 is 34000 pixels, enough for the conversion to need a second call. The seed
    // second-convert-fails uses the same size for that reason; in a smaller document its fault
    // would never be reached.
    add("cmyk-host-way-two-chunks", cmyk(VRect{0, 0, 170, 200}));
    {
        Scenario s = withProfile(cmyk());
        s.icc.size = IccChoice::Size::Zero;
        add("cmyk-profile-size-zero-takes-host-way", s);
    }
    {
        // Set by hand because withProfile clears the null pointer, and this case needs a size that
        // promises bytes together with a pointer that gives none.
        Scenario s = cmyk();
        s.icc.bytes = IccChoice::Bytes::CmykProfile;
        s.icc.nullPointer = true;
        add("cmyk-null-profile-with-size-takes-host-way", s);
    }
    // The first conversion does nothing and answers 0. The host's result is all there is to go by,
    // so the capture counts as a success.
    add("cmyk-host-converts-nothing-but-succeeds", [] {
        Scenario s = cmyk();
        s.convertFaults.push_back(ConvertFaultChoice{1, 0});
        return s;
    }());
    {
        Scenario s = cmyk();
        s.colorOffer = ColorOfferChoice::Refused;
        add("color-suite-absent", s, "Acquire color suite: -1100");
    }
    {
        Scenario s = cmyk();
        s.colorOffer = ColorOfferChoice::NullConvert8;
        add("color-suite-without-convert", s, "Photoshop CMYK conversion unavailable");
    }
    Scenario s = cmyk(VRect{0, 0, 170, 200});
    s.convertFaults.push_back(ConvertFaultChoice{2, -5});
    add("second-convert-fails", s, "CMYK to RGB: -5");
}

// CMYK the profile way: the document's profile, the system's sRGB profile
// and each call of the colour engine.
void profileConversionSeeds(const AddSeed& add) {
    add("cmyk-profile-way", withProfile(cmyk()));
    add("cmyk-profile-way-paper-and-full-ink", withProfile(paperAndFullInk()));
    {
        // 91 x 91 is 8281 pixels, which already takes two chunks here, far fewer than on the host
        // way. The left edge of -3 adds a document that starts at a negative coordinate.
        Scenario s = withProfile(cmyk(VRect{5, -3, 96, 88}));
        s.transparency.present = true;
        add("cmyk-profile-way-two-chunks", s);
    }
    {
        // The scenario is reused: the second seed puts a CMYK header before other garbage. Both
        // must fail on opening, so a plausible header alone is not enough.
        Scenario s = withProfile(cmyk(), IccChoice::Bytes::Garbage);
        s.icc.garbage = "not a profile";
        add("profile-garbage", s, "Cannot open document CMYK profile");
        s.icc.headerFirst = true;
        s.icc.garbage = "after a CMYK header";
        add("profile-cmyk-header-then-garbage", s, "Cannot open document CMYK profile");
    }
    {
        // The parameter counts in 256ths: 128 gives half the bytes and 8 gives a 32nd. The shorter
        // one fails later than garbage does, at the transform and not on opening.
        Scenario s = withProfile(cmyk());
        s.icc.size = IccChoice::Size::Fraction;
        s.icc.sizeParameter = 128;
        add("profile-size-field-half-the-bytes", s); // the tags the transform needs lie in the first half
        s.icc.sizeParameter = 8;
        add("profile-size-field-a-32nd-of-the-bytes", s, "Cannot create CMYK to sRGB transform");
    }
    add("profile-of-rgb-space", withProfile(cmyk(), IccChoice::Bytes::RgbProfile),
        "Cannot create CMYK to sRGB transform");
    {
        // One scenario changed three times, each assignment replacing the one before. The three
        // messages belong to separate steps: locating the sRGB profile, opening it and building
        // the transform.
        Scenario s = withProfile(cmyk());
        s.srgb = SrgbChoice::CmykProfile;
        add("srgb-not-rgb", s, "Cannot create CMYK to sRGB transform");
        s.srgb = SrgbChoice::TooLong;
        add("srgb-name-too-long", s, "Cannot locate sRGB profile");
        s.srgb = SrgbChoice::Missing;
        add("srgb-missing", s, "Cannot open sRGB profile");
    }
    // The 91 x 91 size is needed for a second translateColors call to exist; the fault is set on
    // that call.
    Scenario s = withProfile(cmyk(VRect{0, 0, 91, 91}));
    s.icmFault = IcmFaultChoice{icm::substitute::Operation::translateColors, 2};
    add("second-translation-fails", s, "CMYK to sRGB conversion failed");
}

// The output directory's text, decoded, and the files written into it.
void outputSeeds(const AddSeed& add) {
    // This seed and the next name the same directory, once with escapes and once with raw UTF-8
    // bytes, and both must be accepted.
    add("rgb-into-non-ascii-directory-escaped", into(rgb(), "/%C3%A9t%C3%A9"));
    add("rgb-into-non-ascii-directory-unescaped", into(rgb(), "/\xC3\xA9t\xC3\xA9"));
    // One character is escaped and the next is given as raw bytes, so the UTF-8 check has to see
    // the text after the escapes are resolved.
    add("rgb-into-directory-of-three-byte-characters", into(rgb(), "/%E6%97%A5\xE6\x9C\xAC"));
    add("rgb-into-directory-of-a-four-byte-character", into(rgb(), "/%F0%9F%98%80"));
    add("rgb-directory-with-trailing-slash", into(rgb(), "/deep/er/"));
    add("directory-bad-escape", into(rgb(), "/%zz"), "Invalid encoded path");
    add("directory-escaped-nul", into(rgb(), "/a%00b"), "Invalid encoded path");
    // The two bytes have valid escapes but encode a slash in a longer form than allowed, so the
    // message is that of the UTF-8 step and not that of the escape step.
    add("directory-overlong-slash", into(rgb(), "/%C0%AF"), "Invalid output path encoding");
    add("directory-encoded-surrogate", into(rgb(), "/%ED%A0%80"), "Invalid output path encoding");
    add("directory-missing", into(rgb(), "/missing"), "Cannot create output");
    // 4 + 5000 characters stay well below the accepted length of 16000, so the text passes the
    // module's own check and the refusal comes when the output is created.
    add("directory-too-long-for-the-system", into(rgb(), "/sub" + std::string(5000, '/')), "Cannot create output");
    add("pixels-to-full-device", into(rgb(), "/full"), "Incomplete output");
    add("mask-to-full-device", into(rgb(VRect{0, 0, 64, 64}), "/fullmask"), "Incomplete output");
    add("mask-blocked-by-directory", into(rgb(), "/blocked"), "Cannot create output");
    add("record-blocked-by-directory", into(rgb(), "/norecord"), "Cannot create output");
}

} // namespace

// A new group runs only once it is listed here. Names must differ across all groups, since each
// one becomes a file name in the same folder and a later seed would silently replace an earlier
// one.
std::vector<StartCallSeed> startCallSeeds() {
    std::vector<StartCallSeed> seeds;
    for (const auto group : {entrySeeds, requestTextSeeds, regionSeeds, selectionSeeds, channelReadSeeds,
                             hostConversionSeeds, profileConversionSeeds, outputSeeds}) {
        group(AddSeed(seeds));
    }
    return seeds;
}

// Exactly one outcome is filled in for each entry: ok sets the units and leaves the message empty,
// bad sets the message and leaves the units absent.
std::vector<PathSeed> pathSeeds() {
    const auto ok = [](std::string name, std::string encoded, std::u16string units) {
        return PathSeed{std::move(name), std::move(encoded), std::move(units), {}};
    };
    const auto bad = [](std::string name, std::string encoded, std::string failure) {
        return PathSeed{std::move(name), std::move(encoded), std::nullopt, std::move(failure)};
    };
    // Errors of the percent step, including a NUL, whether escaped or raw. The raw one needs the
    // explicit count of 3, or the literal would end after "a".
    const std::string escape = "Invalid encoded path";
    // Errors of the UTF-8 step, on bytes whose escapes were valid. For example %E0%9F%BF would be
    // U+07FF, which fits in two bytes, and %F4%90%80%80 would be U+110000, one past the highest
    // code point.
    const std::string encoding = "Invalid output path encoding";
    // Results are UTF-16 units: U+1F600 becomes the pair D83D DE00. In "%2541" only "%25" is an
    // escape; the "%" it yields is not read again with the "41" after it.
    return {
        // The percent escapes: one pass, two digits of either case, no NUL.
        ok("drive-and-slashes", "C%3A%2Fcaptures", u"C:/captures"),
        ok("lower-case-escape", "%3a", u":"),
        ok("upper-case-escape", "%3A", u":"),
        ok("mixed-case-two-bytes", "%c3%A9", u"\u00e9"),
        ok("escaped-percent-not-rescanned", "%2541", u"%41"),
        ok("plus-stays", "a+b", u"a+b"),
        ok("empty", "", u""),
        bad("non-hex-digits", "%zz", escape),
        bad("second-digit-not-hex", "%4g", escape),
        bad("percent-last", "abc%", escape),
        bad("percent-second-to-last", "abc%4", escape),
        bad("double-percent", "%%41", escape),
        bad("escaped-nul", "%00", escape),
        bad("raw-nul", std::string("a\0b", 3), escape),
        // Well-formed UTF-8: the ends of the table's rows, and what lies past them.
        ok("unescaped-two-bytes", "\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"),
        ok("highest-one-byte", "%7F", u"\u007f"),
        ok("lowest-two-bytes", "%C2%80", u"\u0080"),
        ok("highest-two-bytes", "%DF%BF", u"\u07ff"),
        ok("lowest-three-bytes", "%E0%A0%80", u"\u0800"),
        ok("below-surrogates", "%ED%9F%BF", u"\ud7ff"),
        ok("above-surrogates", "%EE%80%80", u"\ue000"),
        ok("highest-three-bytes", "%EF%BF%BF", u"\uffff"),
        ok("lowest-four-bytes", "%F0%90%80%80", u"\U00010000"),
        ok("emoji-as-surrogate-pair", "%F0%9F%98%80", u"\U0001F600"),
        ok("highest-code-point", "%F4%8F%BF%BF", u"\U0010FFFF"),
        bad("lone-lead-byte", "%C3", encoding),
        bad("byte-ff", "%FF", encoding),
        bad("overlong-slash", "%C0%AF", encoding),
        bad("overlong-three-bytes", "%E0%9F%BF", encoding),
        bad("overlong-four-bytes", "%F0%8F%BF%BF", encoding),
        bad("encoded-surrogate", "%ED%A0%80", encoding),
        bad("above-highest-code-point", "%F4%90%80%80", encoding),
        bad("lead-f5", "%F5%80%80%80", encoding),
        bad("stray-continuation", "a%80b", encoding),
        bad("truncated-three-bytes", "%E2%82", encoding),
        bad("truncated-four-bytes-at-end", "x%F0%9F%98", encoding),
    };
}

} // namespace fuzzcheck
