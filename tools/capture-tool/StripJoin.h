// The whole of a capture in strips, made from its strips: each pixel file
// joined from the strips' files of that name, in order, and the record of
// the whole in the module's own text, written last. The bytes are checksummed
// as they pass, so that the manifest need not read them again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/capture-folder/FileChecksum.h"
#include "tools/common/UniqueDescriptor.h"

namespace capturetool {

// One strip's file and the bytes it must hold.
struct StripPart {
    std::filesystem::path file;
    std::uint64_t bytes = 0;
};

// A whole being joined, part after part, streamed file to file through one
// buffer of 256 KiB (the size that copies fastest between files of the page
// cache here, in the kernel's copy's time), each byte also checksummed for
// the part's digest and the whole's.
class JoinedFile {
public:
    // Makes `whole`, which must not exist (no link is followed). Throws
    // std::runtime_error naming it and the system's reason.
    explicit JoinedFile(std::filesystem::path whole);
    JoinedFile(const JoinedFile&) = delete;
    JoinedFile& operator=(const JoinedFile&) = delete;

    // Appends `part`, whose size is checked before it is copied (a plain
    // file: no link followed, nothing that would block the read), and gives
    // its digest. Throws std::runtime_error naming the file and the reason;
    // the whole is then emptied, so that it never has the size of the capture.
    capturefolder::FileDigest append(const StripPart& part);
    // Closes the whole, checks its size against the parts' and gives its
    // digest. Throws std::runtime_error; the whole is emptied first where it can be.
    capturefolder::FileDigest finish();
    // Empties the whole and closes it: a join that will not be finished.
    void abandon() noexcept;

private:
    std::filesystem::path path_;
    toolcommon::UniqueDescriptor out_;
    capturefolder::Xxh128 digest_;
    std::uint64_t written_ = 0;
    std::vector<char> buffer_;
};

// The join of `parts` into `whole` at once (JoinedFile's rules), with the
// digest of the whole. Throws std::runtime_error.
capturefolder::FileDigest joinStripFiles(const std::filesystem::path& whole, const std::vector<StripPart>& parts);

// Writes folder/native-result.json, which must not exist, for a width x
// height whole, the text the module writes for a capture of that size, and
// gives its digest. Throws std::runtime_error.
capturefolder::FileDigest writeRecordOfWhole(const std::filesystem::path& folder, std::int32_t width,
                                             std::int32_t height);

} // namespace capturetool
