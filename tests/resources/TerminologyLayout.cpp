/*
 * Keeps one table of the expected terminology and checks a resource against it in two passes. The
 * walk takes names and kinds from the table but the sizes of strings from the bytes, so a wrong
 * length byte shifts the fields after it. The comparison then sets each field read beside the
 * table entry of the same index, which works because the walk follows the table's order. The
 * lookups work on the walk's result.
 */
#include "tests/resources/TerminologyLayout.h"

#include <algorithm>

namespace {

enum class Kind { Byte, Word, Code, Pascal };

struct ExpectedField {
    std::size_t offset;
    const char* name;
    Kind kind;
    Bytes stored;
};

const std::vector<ExpectedField>& expectedFields() {
    // The order is the reading order, and each offset is the previous one plus that field's size:
    // the suite name at 0x0A takes 1 + 16 bytes, so the description starts at 0x1B. A text of
    // another length moves the later offsets and terminologySize with it.
    static const std::vector<ExpectedField> fields = {
        {0x00, "leading word", Kind::Word, le16(1)},
        {0x02, "format major version", Kind::Byte, Bytes{1}},
        {0x03, "format minor version", Kind::Byte, Bytes{0}},
        {0x04, "language code", Kind::Word, le16(0)},
        {0x06, "script code", Kind::Word, le16(0)},
        {0x08, "suite count", Kind::Word, le16(1)},
        {0x0A, "suite name", Kind::Pascal, pascalString("Quillbrookvantix")},
        {0x1B, "suite description", Kind::Pascal, pascalString("Read-only pixel capture")},
        {0x33, "suite code", Kind::Code, storedCode("QbvS")},
        {0x37, "suite level", Kind::Word, le16(1)},
        {0x39, "suite version", Kind::Word, le16(1)},
        {0x3B, "event count", Kind::Word, le16(0)},
        {0x3D, "class count", Kind::Word, le16(1)},
        {0x3F, "class name", Kind::Pascal, pascalString("Quillbrookvantix Pixel Reader")},
        {0x5D, "class code", Kind::Code, storedCode("QbvR")},
        {0x61, "class description", Kind::Pascal, pascalString("Read current document without mutation")},
        {0x88, "property count", Kind::Word, le16(1)},
        {0x8A, "property name", Kind::Pascal, pascalString("<Inheritance>")},
        {0x98, "property code", Kind::Code, storedCode("c@#^")},
        {0x9C, "property type", Kind::Code, storedCode("Expr")},
        {0xA0, "property description", Kind::Pascal, pascalString("Export")},
        {0xA7, "property flags", Kind::Word, le16(0)},
        {0xA9, "element count", Kind::Word, le16(0)},
        {0xAB, "comparison operator count", Kind::Word, le16(0)},
        {0xAD, "enumeration count", Kind::Word, le16(0)},
    };
    return fields;
}

// The last field starts at 0xAD and takes 2 bytes: 173 + 2.
constexpr std::size_t terminologySize = 175;

std::size_t fieldSize(Kind kind, std::span<const std::uint8_t> bytes, std::size_t at) {
    switch (kind) {
    case Kind::Byte: return 1;
    case Kind::Word: return 2;
    case Kind::Code: return 4;
    // The length byte plus one. With no byte left the answer is 1, which exceeds the 0 remaining
    // and stops the walk without a read past the end.
    case Kind::Pascal: return at < bytes.size() ? std::size_t{1} + bytes[at] : 1;
    }
    return 0;
}

} // namespace

std::vector<TerminologyField> walkTerminology(std::span<const std::uint8_t> bytes) {
    std::vector<TerminologyField> fields;
    std::size_t at = 0;
    for (const ExpectedField& field : expectedFields()) {
        const std::size_t size = fieldSize(field.kind, bytes, at);
        // The position grows only by sizes that fit, so the subtraction cannot wrap. A field that
        // is cut short is left out whole, and its absence tells terminologyProblems where the
        // bytes ended.
        if (size > bytes.size() - at) {
            break;
        }
        const auto stored = bytes.subspan(at, size);
        fields.push_back({field.name, at, Bytes(stored.begin(), stored.end())});
        at += size;
    }
    return fields;
}

std::vector<std::string> terminologyProblems(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> problems;
    if (bytes.size() != terminologySize) {
        problems.push_back("the terminology is " + std::to_string(bytes.size()) + " bytes, expected " +
                           std::to_string(terminologySize));
    }
    const auto fields = walkTerminology(bytes);
    const auto& expected = expectedFields();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedField& want = expected[i];
        if (i >= fields.size()) {
            problems.push_back(std::string(want.name) + ": runs past the end of the resource (expected at " +
                               hexOffset(want.offset) + ")");
            break;
        }
        const TerminologyField& have = fields[i];
        const std::string where = have.name + " at " + hexOffset(have.offset) + ": ";
        // Wrong contents do not end the comparison, since a field of the right size leaves the
        // next one in place; a wrong offset does, below.
        if (have.stored != want.stored) {
            problems.push_back(where + "stored " + hexBytes(have.stored) + ", expected " + hexBytes(want.stored));
        }
        if (have.offset != want.offset) {
            // Every later field is displaced too; one message says it.
            problems.push_back(where + "begins at " + hexOffset(have.offset) + ", expected " + hexOffset(want.offset));
            break;
        }
    }
    // Only a complete walk can tell trailing bytes from fields that were not read.
    if (fields.size() == expected.size()) {
        const std::size_t end = fields.back().offset + fields.back().stored.size();
        if (end != bytes.size()) {
            problems.push_back(std::to_string(bytes.size() - end) + " byte(s) follow the last field, at " +
                               hexOffset(end));
        }
    }
    return problems;
}

// The pointer goes into the caller's vector, so it is valid only while that vector lives
// unchanged.
const TerminologyField* findField(const std::vector<TerminologyField>& fields, std::string_view name) {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [name](const auto& field) { return field.name == name; });
    return found == fields.end() ? nullptr : &*found;
}

std::string pascalText(const TerminologyField& field) {
    return field.stored.empty() ? std::string() : std::string(field.stored.begin() + 1, field.stored.end());
}
