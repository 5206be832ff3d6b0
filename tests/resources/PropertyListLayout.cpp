/*
 * Parses a property list into records and checks the result against a fixed table of expected
 * records. walkPropertyList does the parsing and stops where the bytes run out, keeping what it
 * has read so far and the reason. propertyListProblems calls it, then compares the head, the
 * walk's outcome and each expected record, and gathers messages instead of stopping at the first
 * difference. findProperty searches a list that has already been walked.
 */
#include "tests/resources/PropertyListLayout.h"

#include <algorithm>

namespace {

// Does no bounds check, so the caller must make sure that four bytes exist from `at`. Each byte is
// widened to an unsigned 32-bit value before the shift, which keeps a high top byte out of the
// sign bit of an int. 4D 49 42 38 gives 0x3842494D.
std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// `data` excludes the fill, whose length is given separately in `fill`. The offset is written out
// rather than computed, so the table checks the walk's arithmetic independently.
struct ExpectedRecord {
    std::size_t offset;
    const char* key;
    std::size_t fill;
    Bytes data;
};

// The module's nine properties, in order.
const std::vector<ExpectedRecord>& expectedRecords() {
    // Each offset is the previous one plus 16 for the head, the data and the fill. 'name' has a
    // length byte and 29 characters, so 0x32 + 16 + 30 + 2 gives 0x62 for the next record. A
    // change to one entry's size moves the offsets after it and propertyListSize.
    static const std::vector<ExpectedRecord> records = {
        {0x0A, "kind", 0, storedCode("8BEM")},
        {0x1E, "vers", 0, le32(0x00040000)},
        {0x32, "name", 2, pascalString("Quillbrookvantix Pixel Reader")},
        {0x62, "8664", 1, cString("PluginMain")},
        {0x7E, "mode", 2, Bytes{0x18, 0x00}},
        {0x92, "enbl", 0, cString("in (PSHOP_ImageMode, RGBMode, CMYKMode)")},
        {0xCA, "expf", 3, Bytes{0x80}},
        {0xDE, "nabo", 0, Bytes{}},
        {0xEE, "hstm", 1, le32(0) + storedCode("QbvR") + storedCode("null") + le16(16000) + cString("")},
    };
    return records;
}

// The end of the last record: 0xEE (238) + 16 + 15 bytes of data + 1 of fill.
constexpr std::size_t propertyListSize = 270;
constexpr std::size_t headSize = 10;
constexpr std::size_t recordHeadSize = 16;

} // namespace

PropertyList walkPropertyList(std::span<const std::uint8_t> bytes) {
    PropertyList list;
    // The three head fields are read without further checks, so a shorter resource returns here
    // with zero fields and no records.
    if (bytes.size() < headSize) {
        list.walkFailure =
            "the head needs " + std::to_string(headSize) + " bytes, the resource has " + std::to_string(bytes.size());
        return list;
    }
    list.leadingWord = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    list.version = readLe32(bytes, 2);
    list.count = readLe32(bytes, 6);
    std::size_t at = headSize;
    // The count comes from the bytes and may be far too large. Each pass consumes at least 16
    // bytes, so the head check below ends the loop anyway.
    for (std::uint32_t number = 1; number <= list.count; ++number) {
        const std::string where = "record " + std::to_string(number) + " at " + hexOffset(at);
        // `at` never passes the end, because it only takes values of fillEnd, which is clamped to
        // the size. The unsigned subtraction therefore cannot wrap.
        if (bytes.size() - at < recordHeadSize) {
            list.walkFailure = where + ": its 16-byte head runs past the end of the resource (" +
                               std::to_string(bytes.size()) + " bytes)";
            return list;
        }
        PropertyRecord record;
        record.offset = at;
        record.storedVendor.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        record.key = readLe32(bytes, at + 4);
        record.index = readLe32(bytes, at + 8);
        record.dataLength = readLe32(bytes, at + 12);
        const std::size_t dataAt = at + recordHeadSize;
        // The outer remainder turns 4 into 0 when the data already ends on a multiple of four:
        // length 30 gives 2, length 40 gives 0. The rule counts from the start of the data, not of
        // the resource.
        const std::size_t fillLength = (4 - record.dataLength % 4) % 4;
        // What of the data and the fill lies within the bytes.
        const std::size_t dataEnd = dataAt + std::min<std::size_t>(record.dataLength, bytes.size() - dataAt);
        const std::size_t fillEnd = dataEnd + std::min<std::size_t>(fillLength, bytes.size() - dataEnd);
        record.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataAt),
                           bytes.begin() + static_cast<std::ptrdiff_t>(dataEnd));
        record.fill.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataEnd),
                           bytes.begin() + static_cast<std::ptrdiff_t>(fillEnd));
        // Clamping shortened the data or the fill if the span is less than announced. With the
        // last byte of the resource gone, the final record has 15 bytes where 15 + 1 are needed.
        if (fillEnd - dataAt != record.dataLength + fillLength) {
            list.walkFailure = "record " + std::to_string(number) + " " + codeText(record.key) + " at " +
                               hexOffset(at) + ": data of " + std::to_string(record.dataLength) + " bytes and its " +
                               std::to_string(fillLength) + "-byte fill run past the end of the resource (" +
                               std::to_string(bytes.size()) + " bytes)";
            list.records.push_back(std::move(record)); // what there is of it, for the comparison
            return list;
        }
        at = fillEnd;
        list.records.push_back(std::move(record));
    }
    // Reached only when each announced record fitted, so what is left belongs to no record.
    if (at != bytes.size()) {
        list.walkFailure = std::to_string(bytes.size() - at) + " byte(s) follow the last record, at " + hexOffset(at);
    }
    return list;
}

std::vector<std::string> propertyListProblems(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> problems;
    auto problem = [&problems](const std::string& text) { problems.push_back(text); };

    if (bytes.size() != propertyListSize) {
        problem("the property list is " + std::to_string(bytes.size()) + " bytes, expected " +
                std::to_string(propertyListSize));
    }
    const PropertyList list = walkPropertyList(bytes);
    if (list.leadingWord != 1) {
        problem("head at 0x00: leading word " + std::to_string(list.leadingWord) + ", expected 1");
    }
    if (list.version != 0) {
        problem("head at 0x02: version " + std::to_string(list.version) + ", expected 0");
    }
    const auto& expected = expectedRecords();
    // Also the check that catches surplus records, since the loop below visits only the expected
    // positions.
    if (list.count != expected.size()) {
        problem("head at 0x06: property count " + std::to_string(list.count) + ", expected " +
                std::to_string(expected.size()));
    }
    if (!list.walkFailure.empty()) {
        problem(list.walkFailure);
    }

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedRecord& want = expected[i];
        const std::string name = "record " + std::to_string(i + 1) + " '" + want.key + "'";
        // A walk that stopped early leaves fewer records, and each one not reached gets its own
        // message.
        if (i >= list.records.size()) {
            problem(name + ": missing (expected at " + hexOffset(want.offset) + ")");
            continue;
        }
        const PropertyRecord& have = list.records[i];
        const std::string where = name + " at " + hexOffset(have.offset) + ": ";
        if (have.offset != want.offset) {
            problem(where + "begins at " + hexOffset(have.offset) + ", expected " + hexOffset(want.offset));
        }
        if (have.storedVendor != storedCode("8BIM")) {
            problem(where + "vendor code stored " + hexBytes(have.storedVendor) + ", expected " +
                    hexBytes(storedCode("8BIM")) + " ('8BIM')");
        }
        // storedCode reverses the characters and readLe32 reverses them back, so both sides hold
        // the first character in the highest byte.
        if (have.key != readLe32(storedCode(want.key), 0)) {
            problem(where + "key " + codeText(have.key) + ", expected '" + want.key + "'");
        }
        if (have.index != 0) {
            problem(where + "index " + std::to_string(have.index) + ", expected 0");
        }
        // A wrong length is reported alone, as the data would then differ too. A truncated record
        // with the right announced length falls through to the data comparison.
        if (have.dataLength != want.data.size()) {
            problem(where + "data length " + std::to_string(have.dataLength) + ", expected " +
                    std::to_string(want.data.size()) + " (the data alone, without the fill)");
        } else if (have.data != want.data) {
            problem(where + "data " + hexBytes(have.data) + ", expected " + hexBytes(want.data));
        }
        if (have.fill.size() != want.fill) {
            problem(where + std::to_string(have.fill.size()) + " fill byte(s), expected " + std::to_string(want.fill));
        }
        for (std::size_t f = 0; f < have.fill.size(); ++f) {
            if (have.fill[f] != 0) {
                problem(where + "fill byte at " + hexOffset(have.offset + recordHeadSize + have.data.size() + f) +
                        " is " + hexBytes(std::span(&have.fill[f], 1)) + ", expected 00");
            }
        }
    }
    return problems;
}

// Returns the first match if a key occurs twice. The pointer refers into `list.records`, so it is
// valid only while the list lives and its records are not changed.
const PropertyRecord* findProperty(const PropertyList& list, std::uint32_t key) {
    const auto found =
        std::find_if(list.records.begin(), list.records.end(), [key](const auto& record) { return record.key == key; });
    return found == list.records.end() ? nullptr : &*found;
}
