// The --json object of a qbv-capture run, parsed with the project's JSON
// reader and checked for the fields every ending has.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tools/verify/JsonValue.h"

namespace tooltest {

// The member `name` of `object`, or a null value when it has none.
inline const verify::JsonValue& member(const verify::JsonValue& object, const std::string& name) {
    static const verify::JsonValue none;
    for (const auto& m : object.members) {
        if (m.name == name) return m.value;
    }
    return none;
}

// Standard output as one JSON object on one line and nothing else, with the
// fields tools/README.md lists, of the kinds it gives; a test failure when not.
inline verify::JsonValue parseRunReport(const std::string& out) {
    EXPECT_TRUE(!out.empty() && out.find('\n') == out.size() - 1) << "not one line:\n" << out;
    verify::JsonValue report;
    try {
        report = verify::parseJson(out);
    } catch (const verify::JsonError& error) {
        ADD_FAILURE() << error.what() << "\n" << out;
        return report;
    }
    EXPECT_EQ(report.kind, verify::JsonValue::Kind::object) << out;
    using Kind = verify::JsonValue::Kind;
    const struct {
        const char* name;
        Kind kind;
        bool nullable;
    } fields[] = {
        {"program", Kind::string, false},   {"ending", Kind::string, false},
        {"exit_code", Kind::number, false}, {"captured", Kind::boolean, false},
        {"image", Kind::string, true},      {"mask", Kind::string, true},
        {"folder", Kind::string, true},     {"folder_created", Kind::boolean, false},
        {"width", Kind::number, true},      {"height", Kind::number, true},
        {"region", Kind::array, true},      {"strips", Kind::number, true},
        {"selection", Kind::boolean, true}, {"module", Kind::object, true},
        {"verdict", Kind::object, true},    {"milliseconds", Kind::object, false},
        {"error", Kind::string, true},
    };
    EXPECT_EQ(report.members.size(), std::size(fields)) << out;
    for (const auto& field : fields) {
        bool found = false;
        for (const auto& m : report.members) {
            if (m.name != field.name) continue;
            found = true;
            EXPECT_TRUE(m.value.kind == field.kind || (field.nullable && m.value.kind == Kind::null))
                << field.name << " in " << out;
        }
        EXPECT_TRUE(found) << "no " << field.name << " in " << out;
    }
    for (const auto& phase : member(report, "milliseconds").members) {
        EXPECT_EQ(phase.value.kind, Kind::number) << phase.name;
        EXPECT_GE(std::stod(phase.value.text), 0.0) << phase.name;
    }
    return report;
}

} // namespace tooltest
