// Which module file a capture runs through, and how the report names it:
// the QuillbrookvantixNative.8be beside the Windows host program, or the
// file --module names (an installed copy, say), each with its SHA-256; or,
// with --native, the module linked into the native host program, which
// loads no file and so takes no --module.
#pragma once

#include <stdexcept>
#include <string>

#include "tools/capture-tool/HostCall.h"

namespace capturetool {

struct ModuleChoice {
    std::string line;       // the report's "module" line
    std::string hostModule; // the host program's --module: the file as Wine shows it, empty for the default
};

// The module of a capture that runs `host` (under Wine the default module
// lies beside its program) with --module `modulePath` (empty without).
// Throws ModuleChoiceError when the --module file is missing or cannot be read.
ModuleChoice chooseModule(const HostProgram& host, const std::string& modulePath);

class ModuleChoiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace capturetool
