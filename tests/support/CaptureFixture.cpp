/*
 * Ties one simulated host to one temporary output directory and runs the module through it.
 */
#include "tests/support/CaptureFixture.h"

#include <utility>

#include "tests/support/ModuleUnderTest.h"

// directory_ is declared before host_, so its path exists when the request needs it.
CaptureFixture::CaptureFixture(simhost::HostDocument document, simhost::Request request)
    : host_(std::move(document), std::move(request.outputDirectory(directory_.encodedPath()))), describeHost_(host_) {}

bool CaptureFixture::directoryIsEmpty() const {
    return std::filesystem::is_empty(directory_.path());
}

simhost::RunReport CaptureFixture::run(std::int16_t selector) {
    return host_.run(modulePluginMain(), selector);
}
