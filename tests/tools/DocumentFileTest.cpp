// The document file that carries a decoded image to the host program of
// either build: what is written is what is read back, and a damaged file is
// refused before anything is built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/TempDirectory.h"
#include "tools/document/DocumentFile.h"
#include "tools/document/MappedDocument.h"
#if !defined(_WIN32)
#include "tests/tools/TmpfsMount.h"
#include "tools/document/DocumentFileMapping.h"
#endif

namespace {

using document::DocumentFileError;
using document::ImageDocument;

// Byte i is start + 7 * i, wrapping at 256, so shifted or swapped data compares unequal:
// counting(6, 200) gives 200, 207, 214, 221, 228, 235.
std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t start) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(start + i * 7);
    }
    return bytes;
}

// A 3 x 2 CMYK document away from the origin with every optional part.
ImageDocument fullDocument() {
    ImageDocument document;
    document.imageMode = document::modeCmyk;
    document.depth = 8;
    // The order is top, left, bottom, right, with bottom and right exclusive: 1 - (-1) = 2 rows
    // and 8 - 5 = 3 columns, hence six bytes in each 8-bit plane below.
    document.bounds = VRect{-1, 5, 1, 8};
    document.channelTypes = {4, 5, 6, 7};
    for (std::uint8_t i = 0; i < 4; ++i) {
        // The planes start at 0, 10, 20 and 30, so a mix-up in their order can't go unnoticed.
        document.colourPlanes.push_back(counting(6, static_cast<std::uint8_t>(10 * i)));
    }
    document.transparency = counting(6, 200);
    document.selection = counting(6, 100);
    document.icc = counting(33, 1);
    return document;
}

// The checks are all EXPECT, so one mismatch doesn't hide the others. Comparing the optional
// planes also tells an absent one from one that is present but empty.
void expectSame(const ImageDocument& a, const ImageDocument& b) {
    EXPECT_EQ(a.imageMode, b.imageMode);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(std::memcmp(&a.bounds, &b.bounds, sizeof(VRect)), 0);
    EXPECT_EQ(a.channelTypes, b.channelTypes);
    EXPECT_EQ(a.colourPlanes, b.colourPlanes);
    EXPECT_EQ(a.transparency, b.transparency);
    EXPECT_EQ(a.selection, b.selection);
    EXPECT_EQ(a.icc, b.icc);
}

// The planes of a mapped file, copied out, and its shape: the document read.
ImageDocument copiedOut(const document::MappedDocument& mapped) {
    ImageDocument document = mapped.shape();
    EXPECT_TRUE(std::all_of(document.colourPlanes.begin(), document.colourPlanes.end(),
                            [](const auto& plane) { return plane.empty(); }));
    for (std::size_t i = 0; i < document.colourPlanes.size(); ++i) {
        const auto plane = mapped.colourPlane(i);
        document.colourPlanes[i].assign(plane.begin(), plane.end());
    }
    if (const auto transparency = mapped.transparency())
        document.transparency.emplace(transparency->begin(), transparency->end());
    if (const auto selection = mapped.selection()) document.selection.emplace(selection->begin(), selection->end());
    return document;
}

TEST(DocumentFile, WhatIsWrittenIsReadBack) {
    TempDirectory folder;
    const auto path = folder.path() / "document.qbvdoc";
    const ImageDocument written = fullDocument();
    document::writeDocumentFile(path, written);
    expectSame(document::readDocumentFile(path), written);
    expectSame(copiedOut(document::MappedDocument(path)), written);
}

TEST(DocumentFile, SixteenBitGrayWithoutOptionalPartsRoundTrips) {
    ImageDocument written;
    written.imageMode = document::modeGrayscale;
    written.depth = 16;
    written.bounds = VRect{0, 0, 3, 2};
    written.channelTypes = {0};
    // Three rows of two pixels at two bytes a sample make 12 bytes. Absent parts take no room
    // after the 64-byte header, so the file is 76 bytes long.
    written.colourPlanes = {counting(12, 3)};
    const auto bytes = document::encodeDocument(written);
    EXPECT_EQ(bytes.size(), 64u + 12u);
    expectSame(document::decodeDocument(bytes), written);
}

TEST(DocumentFile, HeaderLayoutIsLittleEndianAsDescribed) {
    const auto bytes = document::encodeDocument(fullDocument());
    // Four colour planes, transparency and selection at six bytes each, plus 33 ICC bytes, give
    // 133 in all. This must be an ASSERT, because the checks below index into the vector without
    // testing its length.
    ASSERT_EQ(bytes.size(), 64u + 6 * 6 + 33);
    EXPECT_EQ(std::memcmp(bytes.data(), "QBVD", 4), 0);
    EXPECT_EQ(bytes[4], 1);            // version
    EXPECT_EQ(bytes[6], 64);           // header size
    EXPECT_EQ(bytes[8], 4);            // mode
    EXPECT_EQ(bytes[12], 8);           // depth
    EXPECT_EQ(bytes[16], 0xFF);        // top -1, low byte
    EXPECT_EQ(bytes[19], 0xFF);        // top -1, high byte
    EXPECT_EQ(bytes[20], 5);           // left
    EXPECT_EQ(bytes[32], 4);           // channel count
    EXPECT_EQ(bytes[34], 1);           // transparency
    EXPECT_EQ(bytes[35], 1);           // selection
    EXPECT_EQ(bytes[36], 33);          // ICC size
    // Channel types take two bytes each from offset 40, so the fourth one starts at 46.
    EXPECT_EQ(bytes[40 + 2 * 3], 7);   // fourth channel type
    EXPECT_EQ(bytes[64], 0);           // first byte of the first plane
    EXPECT_EQ(bytes[64 + 4 * 6], 200); // transparency after the colour planes
    EXPECT_EQ(bytes[64 + 5 * 6], 100); // selection after the transparency
    EXPECT_EQ(bytes[64 + 6 * 6], 1);   // ICC after the selection
}

// One way to spoil a good file: `apply` edits the encoded bytes in place and `name` labels a
// failure. A plain function pointer is enough because the lambdas below capture nothing.
struct Damage {
    const char* name;
    void (*apply)(std::vector<std::uint8_t>& bytes);
};

const Damage damages[] = {
    {"bad magic", [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }},
    {"version 2", [](std::vector<std::uint8_t>& b) { b[4] = 2; }},
    {"header size 60", [](std::vector<std::uint8_t>& b) { b[6] = 60; }},
    {"depth 12", [](std::vector<std::uint8_t>& b) { b[12] = 12; }},
    {"no channels", [](std::vector<std::uint8_t>& b) { b[32] = 0; }},
    {"nine channels", [](std::vector<std::uint8_t>& b) { b[32] = 9; }},
    // Nine planes of 6 bytes where there were four: the file as long as nine channels need.
    {"nine channels and their planes",
     [](std::vector<std::uint8_t>& b) {
         b[32] = 9;
         b.insert(b.end(), 5 * 6, 0);
     }},
    {"presence flag 2", [](std::vector<std::uint8_t>& b) { b[34] = 2; }},
    {"type beyond count", [](std::vector<std::uint8_t>& b) { b[40 + 2 * 5] = 1; }},
    {"reserved byte set", [](std::vector<std::uint8_t>& b) { b[60] = 1; }},
    {"empty bounds", [](std::vector<std::uint8_t>& b) { b[24] = b[25] = b[26] = b[27] = 0xFF; }}, // bottom -1 = top
    {"huge bounds",
     [](std::vector<std::uint8_t>& b) {
         b[26] = 0x7F;
         b[30] = 0x7F;
     }},
    {"one byte short", [](std::vector<std::uint8_t>& b) { b.pop_back(); }},
    {"one byte more", [](std::vector<std::uint8_t>& b) { b.push_back(0); }},
    {"ICC size beyond the file", [](std::vector<std::uint8_t>& b) { b[39] = 0x10; }},
    {"only part of the header", [](std::vector<std::uint8_t>& b) { b.resize(40); }},
};

TEST(DocumentFile, DamagedFilesAreRefused) {
    TempDirectory folder;
    const auto good = document::encodeDocument(fullDocument());
    for (const Damage& damage : damages) {
        std::vector<std::uint8_t> bytes = good;
        damage.apply(bytes);
        EXPECT_THROW(document::decodeDocument(bytes), DocumentFileError) << damage.name;
        const auto path = folder.path() / "damaged.qbvdoc";
        writeFileBytes(path, std::string(bytes.begin(), bytes.end()));
        EXPECT_THROW(document::readDocumentFile(path), DocumentFileError) << damage.name << " (file)";
        EXPECT_THROW(document::MappedDocument{path}, DocumentFileError) << damage.name << " (mapped)";
    }
}

TEST(DocumentFile, MissingFileIsNamed) {
    try {
        document::readDocumentFile("no-such-document.qbvdoc");
        FAIL() << "read a file that does not exist";
    } catch (const DocumentFileError& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-document.qbvdoc"), std::string::npos) << error.what();
    }
    try {
        document::MappedDocument mapped("no-such-document.qbvdoc");
        FAIL() << "mapped a file that does not exist";
    } catch (const DocumentFileError& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-document.qbvdoc"), std::string::npos) << error.what();
    }
}

// The releasing writer makes the same file and leaves the document's shape
// with its planes emptied.
TEST(DocumentFile, TheReleasingWriterWritesTheSameFileAndEmptiesThePlanes) {
    TempDirectory folder;
    const auto path = folder.path() / "released.qbvdoc";
    ImageDocument released = fullDocument();
    document::writeDocumentFileReleasing(path, released);
    // The comparison needs a new fullDocument(), since the writer has already emptied the planes
    // of `released`.
    expectSame(document::readDocumentFile(path), fullDocument());
    for (const auto& plane : released.colourPlanes) EXPECT_TRUE(plane.empty());
    // Both optionals must still hold a value, though their vectors are now empty. ASSERT stops the
    // test before the lines below dereference an absent one.
    ASSERT_TRUE(released.transparency && released.selection);
    EXPECT_TRUE(released.transparency->empty());
    EXPECT_TRUE(released.selection->empty());
    EXPECT_EQ(released.icc, fullDocument().icc);
    EXPECT_EQ(released.channelTypes, fullDocument().channelTypes);
}

// A file that cannot be made or filled is named with the system's reason.
TEST(DocumentFile, WriteFailuresNameTheFileAndTheReason) {
    TempDirectory folder;
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {folder.path() / "missing" / "document.qbvdoc", "cannot create document file " +
                                                            (folder.path() / "missing" / "document.qbvdoc").string() +
                                                            ": No such file or directory"},
#if !defined(_WIN32)
        {"/dev/full", "cannot write document file /dev/full: No space left on device"},
#endif
    };
    for (const auto& c : cases) {
        try {
            document::writeDocumentFile(c.path, fullDocument());
            ADD_FAILURE() << "wrote " << c.path;
        } catch (const DocumentFileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

#if !defined(_WIN32)
// The mapped writer, the planes put through its pointers: the same file as
// the writer's; a file system without room for the rows refused when their
// room is taken, with the file and the reason named.
TEST(DocumentFile, TheMappedWriterWritesTheSameFileOrNamesWhyNot) {
    TempDirectory folder;
    const ImageDocument written = fullDocument();
    const auto path = folder.path() / "mapped.qbvdoc";
    {
        document::DocumentFileMapping file(path, written);
        file.reserveRows(0, 2);
        for (std::size_t i = 0; i < written.colourPlanes.size(); ++i) {
            std::copy(written.colourPlanes[i].begin(), written.colourPlanes[i].end(), file.colourPlane(i));
        }
        std::copy(written.transparency->begin(), written.transparency->end(), file.transparency());
        std::copy(written.selection->begin(), written.selection->end(), file.selection());
        file.finish();
    }
    EXPECT_EQ(readFileBytes(path), document::encodeDocument(written));

    const TmpfsMount small("size=64k");
    if (!small.mounted()) {
        GTEST_SKIP() << small.why();
    }
    ImageDocument large;
    large.bounds = VRect{0, 0, 300, 300};
    large.channelTypes = {1, 2, 3};
    large.colourPlanes.resize(3); // the shape alone: 270,064 bytes of file
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {folder.path() / "missing" / "document.qbvdoc", "cannot create document file " +
                                                            (folder.path() / "missing" / "document.qbvdoc").string() +
                                                            ": No such file or directory"},
        {small.path() / "document.qbvdoc",
         "cannot write document file " + (small.path() / "document.qbvdoc").string() + ": No space left on device"},
    };
    for (const auto& c : cases) {
        try {
            document::DocumentFileMapping file(c.path, large);
            file.reserveRows(0, 300);
            ADD_FAILURE() << "mapped " << c.path;
        } catch (const DocumentFileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}
#endif

TEST(DocumentFile, InconsistentDocumentsAreNotWritten) {
    // Each document breaks one rule and is otherwise consistent. This one has a third plane of
    // five bytes where the bounds call for six.
    ImageDocument planeShort = fullDocument();
    planeShort.colourPlanes[2].pop_back();
    ImageDocument typesWithoutPlanes = fullDocument();
    // Five channel types now stand against four colour planes.
    typesWithoutPlanes.channelTypes.push_back(0);
    ImageDocument selectionAtDepth16 = fullDocument();
    selectionAtDepth16.depth = 16;
    // Colour and transparency grow to 6 * 2 = 12 bytes to suit the new depth, which leaves the
    // selection, also 12 where 6 are needed, as the sole reason for refusal.
    for (auto& plane : selectionAtDepth16.colourPlanes) plane.resize(12);
    selectionAtDepth16.transparency->resize(12);
    selectionAtDepth16.selection->resize(12); // the selection stays one byte a pixel
    for (const ImageDocument* document : {&planeShort, &typesWithoutPlanes, &selectionAtDepth16}) {
        EXPECT_THROW(document::encodeDocument(*document), DocumentFileError);
    }
}

} // namespace
