// Turns a Scenario into the simulated host's document, request and faults,
// and into the colour engine substitute's configuration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/start_call/Scenario.h"
#include "simhost/SimulatedHost.h"

namespace fuzzcheck {

// The profile files the scenarios use, loaded once.
struct ProfileFiles {
    std::vector<std::uint8_t> cmyk; // the machine's CMYK profile
    std::vector<std::uint8_t> rgb;  // an RGB profile
    static const ProfileFiles& get();
};

// The file that the colour engine substitute gives as the sRGB profile.
std::string srgbProfilePath(SrgbChoice choice);

// Sets up `host` for `scenario`; request texts begin with `encodedRunPath`.
// Returns false, leaving the host half set up, when a text could name a
// place outside the run directory (the input is then not run at all).
bool configureHost(const Scenario& scenario, const std::string& encodedRunPath, simhost::SimulatedHost& host);

// Forgets the colour engine substitute's calls and gives it the scenario's
// sRGB profile and fault.
void configureColorEngine(const Scenario& scenario);

} // namespace fuzzcheck
