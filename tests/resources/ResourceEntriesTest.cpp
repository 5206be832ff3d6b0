// The registration resources' entries as the generator gives them to the
// Windows build: the resource script that windres compiles (the LANGUAGE
// statement sets the language of every entry after it) and the list from
// which the post-link step sets each entry's code page. The host looks the
// resources up in language neutral and reads their text as code page 1252;
// the Windows build's binary check sees the same in the module file, this
// sees it in both builds before any link.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/resources/RegistrationResource.h"
#include "tools/verify/JsonValue.h"

namespace {

constexpr int kLanguageNeutral = 0; // primary and sublanguage both neutral
constexpr int kCodePage = 1252;
const char* const kTypes[] = {"PIPL", "AETE"};

std::string generatedText(const char* name) {
    const std::vector<std::uint8_t> bytes = generatedFile(name);
    return std::string(bytes.begin(), bytes.end());
}

const verify::JsonValue* member(const verify::JsonValue& object, const std::string& name) {
    for (const verify::JsonMember& m : object.members) {
        if (m.name == name) {
            return &m.value;
        }
    }
    return nullptr;
}

// The member's text (a number's literal, a string's content), or "(absent)".
std::string memberText(const verify::JsonValue& object, const std::string& name) {
    const verify::JsonValue* value = member(object, name);
    return value == nullptr ? "(absent)" : value->text;
}

TEST(ResourceEntries, ScriptPutsBothResourcesUnderOneNeutralLanguageStatement) {
    std::istringstream script(generatedText("Registration.rc"));
    std::vector<std::string> languages; // each LANGUAGE statement
    std::vector<std::string> entries;   // "<id> <type> <file name>\"", in order
    bool entryBeforeLanguage = false;
    std::string line;
    while (std::getline(script, line)) {
        if (line.empty() || line.rfind("//", 0) == 0) {
            continue;
        }
        if (line.rfind("LANGUAGE ", 0) == 0) {
            languages.push_back(line.substr(9));
            continue;
        }
        std::istringstream fields(line);
        std::string id, type, file;
        fields >> id >> type >> file;
        entryBeforeLanguage = entryBeforeLanguage || languages.empty();
        // The file is quoted and absolute: its name is what tells.
        const std::size_t slash = file.find_last_of('/');
        entries.push_back(id + " " + type + " " + file.substr(slash == std::string::npos ? 0 : slash + 1));
    }
    const std::string neutral = std::to_string(kLanguageNeutral) + ", " + std::to_string(kLanguageNeutral);
    EXPECT_EQ(languages, std::vector<std::string>{neutral});
    EXPECT_FALSE(entryBeforeLanguage) << "an entry before the LANGUAGE statement takes windres's default language";
    std::vector<std::string> expected;
    for (const char* type : kTypes) {
        expected.push_back(std::to_string(registrationResourceId) + " " + type + " " + type + ".bin\"");
    }
    EXPECT_EQ(entries, expected);
}

TEST(ResourceEntries, CodePageListNamesEachResourceInLanguageNeutralWithCodePage1252) {
    const verify::JsonValue manifest = verify::parseJson(generatedText("registration-resources.json"));
    const verify::JsonValue* resources = member(manifest, "resources");
    ASSERT_NE(resources, nullptr);
    ASSERT_EQ(resources->kind, verify::JsonValue::Kind::array);
    ASSERT_EQ(resources->items.size(), std::size(kTypes));
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
        const verify::JsonValue& entry = resources->items[i];
        SCOPED_TRACE(kTypes[i]);
        EXPECT_EQ(memberText(entry, "type"), kTypes[i]);
        EXPECT_EQ(memberText(entry, "id"), std::to_string(registrationResourceId));
        EXPECT_EQ(memberText(entry, "language"), std::to_string(kLanguageNeutral));
        EXPECT_EQ(memberText(entry, "codePage"), std::to_string(kCodePage));
        EXPECT_EQ(memberText(entry, "file"), std::string(kTypes[i]) + ".bin");
    }
}

} // namespace
