// What a start call must have done, worked out by the rules from the
// document, the record's shape and what the host and the colour engine
// answered to each call the module made.
//
// The walk follows the capture's order step by step and takes each call of
// the host's log (and, in the profile way, of the colour engine's record) as
// the answer to the step it stands for: the call must be the one the step
// makes, with the arguments the step gives it. Its result decides, as the
// rules say, whether the capture fails there and with what message; its
// stored value is what the next steps use; what the host wrote is what the
// buffers then hold. At the end every call made must have been accounted for.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/start_call/RunDirectory.h"
#include "fuzz/start_call/Scenario.h"
#include "platform/native/ColorEngineTestSeam.h"
#include "simhost/CallLog.h"
#include "simhost/HostDocument.h"

namespace fuzzcheck {

// The module made a call that the step at hand does not make, or left out one.
class CallSequenceMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExpectedCapture {
    std::optional<std::string> failure; // the message; nothing when the capture succeeds
    ::Boolean dirty = 1;                // the record's dirty flag afterwards
    TreeSnapshot tree;                  // the temporary directory afterwards

    // For a capture that succeeds: where its files go (a key of `tree`), the
    // region and the selection choice, and whether its pixels are the
    // document's as simhost::expectedSourcePixels gives them (RGB, or CMYK
    // the host way, every read and conversion done in full).
    std::string outputDirectory;
    VRect region{};
    bool includeSelection = true;
    bool documentPixels = false;
};

struct CaptureEvidence {
    const simhost::HostDocument& document;
    const simhost::RecordShape& shape;
    simhost::ColorSuiteOffer colorOffer;
    const std::string& srgbFile; // the colour engine's sRGB profile file
    const simhost::CallLog& hostCalls;
    const std::vector<icm::substitute::CallRecord>& engineCalls;
    const TreeSnapshot& treeBefore;
    const std::string& runPath;        // RunDirectory::runPath()
    const std::string& encodedRunPath; // RunDirectory::encodedRunPath()
};

// Throws CallSequenceMismatch.
ExpectedCapture expectCapture(const CaptureEvidence& evidence);

// Whether `message` is one the module can report: a fixed message, a
// labelled host result ("ReadPixels: -1"), or the allocation failure's.
bool isModuleMessage(const std::string& message);

} // namespace fuzzcheck
