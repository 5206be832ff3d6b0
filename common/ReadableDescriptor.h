// The readable form of the script's descriptor, held until the owner goes:
// HandleToDescriptor stores it through put(), and the owner gives it back
// with the suite's Free, if one was stored, on every path. Declared after
// the suite's HeldSuite, it is freed before the suite is released.
#pragma once

#include "host/ActionDescriptor.h"

class [[nodiscard]] ReadableDescriptor {
public:
    explicit ReadableDescriptor(const PSActionDescriptorProcs* suite) noexcept : suite_(suite) {}
    ~ReadableDescriptor() {
        if (descriptor_ != nullptr) {
            suite_->Free(descriptor_); // its result tells the module nothing to do
        }
    }
    ReadableDescriptor(const ReadableDescriptor&) = delete;
    ReadableDescriptor& operator=(const ReadableDescriptor&) = delete;

    // Where the host stores the descriptor it makes. Called once, while empty.
    [[nodiscard]] PIActionDescriptor* put() noexcept { return &descriptor_; }
    [[nodiscard]] PIActionDescriptor get() const noexcept { return descriptor_; }

private:
    const PSActionDescriptorProcs* suite_;
    PIActionDescriptor descriptor_ = nullptr;
};
