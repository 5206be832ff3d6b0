// A host suite held for the length of a scope: acquired by name and version
// when the owner is made (a non-zero result fails with the owner's label and
// the code), released with the same name and version when it goes, on every
// path. Owners declared one after another are released in reverse order.
//
//     const HeldSuite<PSColorSpaceSuite1> colorSuite(basicSuite, kPSColorSpaceSuiteName,
//                                                    kPSColorSpaceSuiteVersion, "Acquire color suite");
#pragma once

#include <cstdint>

#include "common/HostResult.h"
#include "host/SPBasic.h"

template <typename Table>
class [[nodiscard]] HeldSuite {
public:
    HeldSuite(SPBasicSuite* basicSuite, const char* name, std::int32_t version, const char* label)
        : basicSuite_(basicSuite), name_(name), version_(version) {
        const void* acquired = nullptr;
        checkHostResult(basicSuite_->AcquireSuite(name_, version_, &acquired), label);
        table_ = static_cast<const Table*>(acquired);
    }
    ~HeldSuite() { basicSuite_->ReleaseSuite(name_, version_); } // its result tells the module nothing to do
    HeldSuite(const HeldSuite&) = delete;
    HeldSuite& operator=(const HeldSuite&) = delete;

    // The suite's table as the host handed it over: null when the host gave none.
    [[nodiscard]] const Table* table() const noexcept { return table_; }

private:
    SPBasicSuite* basicSuite_;
    const char* name_;
    std::int32_t version_;
    const Table* table_ = nullptr;
};
