// Reading the scripting terminology ("AETE") field by field, each field
// right after the one before it with no alignment, and comparing it with the
// terminology the module carries: one suite with one class that derives
// from the host's Export class.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/resources/ResourceBytes.h"

struct TerminologyField {
    std::string name; // "suite code", "class name", ...
    std::size_t offset = 0;
    Bytes stored; // the field's bytes; a Pascal string with its length byte
};

// The fields in the order of the module's terminology, read from the bytes
// (as far as they reach).
std::vector<TerminologyField> walkTerminology(std::span<const std::uint8_t> bytes);

// Everything in which the bytes differ from the module's terminology, one
// message each, naming the field ("suite code at 0x33: ..."); empty when
// they are exactly right.
std::vector<std::string> terminologyProblems(std::span<const std::uint8_t> bytes);

// The field of this name, or null.
const TerminologyField* findField(const std::vector<TerminologyField>& fields, std::string_view name);

// A Pascal string field's text.
std::string pascalText(const TerminologyField& field);
