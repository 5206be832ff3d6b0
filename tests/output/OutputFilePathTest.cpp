// How an output file's path is made from the directory text: "/" and the
// name, whatever the directory ends in, except after the extended-length
// prefix "\\?\", where Windows takes no "/" for a separator and "\" joins.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "output/OutputFilePath.h"

namespace {

Utf16Text utf16(std::u16string_view text) {
    return Utf16Text(text.begin(), text.end());
}

std::string printable(const Utf16Text& text) {
    return std::string(text.begin(), text.end()); // the cases are ASCII
}

TEST(OutputFilePath, SeparatorIsASlashUnlessTheDirectoryHasTheExtendedLengthPrefix) {
    struct Case {
        std::u16string_view directory;
        std::u16string_view path; // of "source.rgba" in it
    };
    const Case cases[] = {
        {u"/tmp/run", u"/tmp/run/source.rgba"},
        {u"C:\\captures", u"C:\\captures/source.rgba"},
        {u"C:/captures/", u"C:/captures//source.rgba"},
        {u"\\\\?\\C:\\captures", u"\\\\?\\C:\\captures\\source.rgba"},
        {u"\\\\?\\UNC\\server\\share\\run", u"\\\\?\\UNC\\server\\share\\run\\source.rgba"},
        {u"\\\\?\\C:\\captures\\", u"\\\\?\\C:\\captures\\\\source.rgba"},
        {u"\\\\?\\", u"\\\\?\\\\source.rgba"}, // the prefix alone is one too
        // Prefixes that Windows normalises, and the prefix's beginning alone.
        {u"\\\\.\\C:\\captures", u"\\\\.\\C:\\captures/source.rgba"},
        {u"//?/C:/captures", u"//?/C:/captures/source.rgba"},
        {u"\\\\?", u"\\\\?/source.rgba"},
        {u"\\\\?/C:/captures", u"\\\\?/C:/captures/source.rgba"}, // the first three units only
        {u"C:\\\\?\\captures", u"C:\\\\?\\captures/source.rgba"},
    };
    for (const Case& c : cases) {
        const Utf16Text path = outputFilePath(utf16(c.directory), "source.rgba");
        EXPECT_EQ(printable(path), printable(utf16(c.path))) << "directory " << printable(utf16(c.directory));
    }
}

} // namespace
