// The simulated host's check that a module wrote only where it may: the
// bytes of each structure the host handed over are remembered before a call
// and compared after it, and every field whose bytes changed outside what
// the call may write is named.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace simhost {

// A field of a host structure: where it lies and what the host calls it.
struct FieldSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
    const char* name = "";
};

// The fields of each structure the host hands over, in order.
std::span<const FieldSpan> exportRecordFields();
std::span<const FieldSpan> documentDescFields();
std::span<const FieldSpan> channelDescFields();
std::span<const FieldSpan> descriptorParametersFields();
std::span<const FieldSpan> channelPortProcsFields();
std::span<const FieldSpan> basicSuiteFields();
std::span<const FieldSpan> descriptorSuiteFields();
std::span<const FieldSpan> colorSpaceSuiteFields();
std::span<const FieldSpan> errorStringFields();

class WriteWatch {
public:
    // Remembers the `size` bytes at `bytes` as they are now, under the name
    // `structure`. The fields in `writable` may change; nothing else may.
    void watch(std::string structure, const unsigned char* bytes, std::size_t size, std::span<const FieldSpan> fields,
               std::vector<FieldSpan> writable = {});

    // One line for each field of a watched structure that changed outside
    // what was writable, at the first byte that changed ("ExportRecord.reserved
    // (byte 1423)"); bytes between fields are named as padding.
    [[nodiscard]] std::vector<std::string> strayWrites() const;

private:
    struct Watched {
        std::string structure;
        const unsigned char* bytes;
        std::vector<unsigned char> before;
        std::span<const FieldSpan> fields;
        std::vector<FieldSpan> writable;
    };
    std::vector<Watched> watched_;
};

} // namespace simhost
