// SHA-256 against the standard's known answers, and the same digest however
// the bytes are handed over: the block and padding boundaries are where a
// digest goes wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"
#include "tools/common/Sha256.h"
#include "tools/common/WholeFile.h"

namespace {

// Checks the hash class against fixed digests, then against itself with the input cut up, then
// through the file helper. This function hashes a text in a single update and serves as the
// reference for the pieces, so a failure among the known answers makes that comparison
// meaningless.
std::string digestOf(const std::string& text) {
    toolcommon::Sha256 hash;
    hash.update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return toolcommon::toHex(hash.finish());
}

struct KnownAnswer {
    const char* name;
    std::string message;
    const char* digest;
};

TEST(Sha256, GivesTheKnownAnswers) {
    const KnownAnswer answers[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"56 bytes: the length no longer fits the first block",
         "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a's", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const KnownAnswer& answer : answers) {
        EXPECT_EQ(digestOf(answer.message), answer.digest) << answer.name;
    }
}

TEST(Sha256, IsTheSameInPiecesOfAnySize) {
    std::string message;
    for (int i = 0; i < 200; ++i) {
        // The cast keeps the low eight bits. As 37 is odd, no value repeats within 256 steps, so
        // all 200 bytes differ and a swapped or repeated piece changes the digest.
        message += static_cast<char>(i * 37 + 11);
    }
    // Padding needs at least 9 bytes, a marker and an 8-byte length. 55 + 9 fills one 64-byte
    // block exactly and 56 spills into a second; 119 and 120 do the same around 128.
    for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
        const std::string whole = digestOf(message.substr(0, length));
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            toolcommon::Sha256 hash;
            // Length 0 never enters this loop, so finish() is also tried without any update.
            for (std::size_t at = 0; at < length; at += piece) {
                const std::size_t n = std::min(piece, length - at);
                hash.update({reinterpret_cast<const std::uint8_t*>(message.data()) + at, n});
            }
            EXPECT_EQ(toolcommon::toHex(hash.finish()), whole) << length << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256, OfAFileAndOfOneThatIsMissing) {
    TempDirectory folder;
    const auto file = folder.path() / "abc";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(file, std::ios::binary) << "abc";
    EXPECT_EQ(toolcommon::fileSha256(file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    try {
        toolcommon::fileSha256(folder.path() / "none");
        ADD_FAILURE() << "a missing file gave a digest";
    } catch (const toolcommon::FileReadError& error) {
        EXPECT_NE(std::string(error.what()).find((folder.path() / "none").string()), std::string::npos) << error.what();
    }
}

} // namespace
