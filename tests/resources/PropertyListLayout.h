// Walking the property list ("PIPL") record by record, and comparing it with
// the layout the host expects: a 10-byte head, then nine records, each a
// 16-byte head (vendor, key, index, data length n), n bytes of data and zero
// fill up to the next multiple of four of n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/resources/ResourceBytes.h"

struct PropertyRecord {
    std::size_t offset = 0; // of the record's head in the resource
    Bytes storedVendor;     // the four vendor bytes as stored
    std::uint32_t key = 0;  // the property key, a four-character code
    std::uint32_t index = 0;
    std::uint32_t dataLength = 0;
    Bytes data;
    Bytes fill; // the bytes between the data and the next record
};

struct PropertyList {
    std::uint16_t leadingWord = 0;
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    std::vector<PropertyRecord> records;
    std::string walkFailure; // empty when every record lay within the bytes
};

// Steps through the records the head announces, as the host does: each
// record's fill brings its data length to a multiple of four. Stops at the
// first record that does not fit in the bytes, saying which in walkFailure.
PropertyList walkPropertyList(std::span<const std::uint8_t> bytes);

// Everything in which the bytes differ from the module's property list, one
// message each, naming the record ("record 3 'name' at 0x32: ..."); empty
// when they are exactly right.
std::vector<std::string> propertyListProblems(std::span<const std::uint8_t> bytes);

// The record with this key, or null.
const PropertyRecord* findProperty(const PropertyList& list, std::uint32_t key);
