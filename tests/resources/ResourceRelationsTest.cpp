// What ties the two resources to each other and to the module: the listed
// name, the entry point, the terminology link and the image modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "common/FourCharCode.h"
#include "host/DocumentDesc.h"
#include "tests/resources/PropertyListLayout.h"
#include "tests/resources/RegistrationResource.h"
#include "tests/resources/TerminologyLayout.h"

#if !defined(_WIN32)
#include <dlfcn.h>

#include "entry/PluginMain.h"
#endif

namespace {

// Both resources are loaded and parsed afresh for each test, so a test asks for a property by key
// or a terminology field by name. The references handed out point into properties_ and fields_,
// which live as long as the test object.
class ResourceRelations : public testing::Test {
protected:
    void SetUp() override {
        pipl_ = registrationResource("PIPL");
        aete_ = registrationResource("AETE");
        properties_ = walkPropertyList(pipl_);
        fields_ = walkTerminology(aete_);
    }

    // The array reference admits just four characters and a terminator, so a key of another length
    // does not compile. A missing record throws, which googletest reports as a failure of the
    // running test, so callers use the reference unchecked.
    const PropertyRecord& property(const char (&key)[5]) const {
        const PropertyRecord* record = findProperty(properties_, fourCharCode(key));
        if (record == nullptr) {
            throw std::runtime_error(std::string("the property list has no '") + key + "' record");
        }
        return *record;
    }

    const TerminologyField& field(const char* name) const {
        const TerminologyField* found = findField(fields_, name);
        if (found == nullptr) {
            throw std::runtime_error(std::string("the terminology has no ") + name);
        }
        return *found;
    }

    Bytes pipl_;
    Bytes aete_;
    PropertyList properties_;
    std::vector<TerminologyField> fields_;
};

// Checks and drops the last byte alone: eleven stored bytes ending in zero give the ten characters
// of "PluginMain". A zero further inside stays in the string and makes a later comparison fail.
// Emptiness is tested first because back() needs an element.
std::string cStringText(const Bytes& data) {
    if (data.empty() || data.back() != 0) {
        throw std::runtime_error("not a zero-terminated string: " + hexBytes(data));
    }
    return std::string(data.begin(), data.end() - 1);
}

TEST_F(ResourceRelations, ListedNameIsTheTerminologyClassName) {
    const Bytes& name = property("name").data;
    ASSERT_FALSE(name.empty());
    // The length byte plus one must equal the whole size, so padding or a second string fails
    // here: the 29 characters of the expected name need a first byte of 29 and 30 bytes in all.
    ASSERT_EQ(std::size_t{name[0]} + 1, name.size()) << "'name' is not one Pascal string";
    EXPECT_EQ(std::string(name.begin() + 1, name.end()), pascalText(field("class name")));
    EXPECT_EQ(pascalText(field("class name")), "Quillbrookvantix Pixel Reader");
}

TEST_F(ResourceRelations, EntryPointPropertyNamesTheModulesExport) {
    const std::string entry = cStringText(property("8664").data);
    EXPECT_EQ(entry, "PluginMain");
#if defined(_WIN32)
    EXPECT_TRUE(moduleExports(entry.c_str())) << "QuillbrookvantixNative.8be exports no \"" << entry << "\"";
#else
    // The test program exports its symbols: the name must resolve to the
    // module's entry point itself.
    void* symbol = dlsym(RTLD_DEFAULT, entry.c_str());
    ASSERT_NE(symbol, nullptr) << "no symbol \"" << entry << "\"";
    EXPECT_EQ(reinterpret_cast<PluginMainProc>(symbol), &PluginMain);
#endif
}

TEST_F(ResourceRelations, TerminologyLinkNamesTheTerminologyResourceAndItsClass) {
    const Bytes& link = property("hstm").data;
    ASSERT_EQ(link.size(), 15u);
    // Low byte first: bytes 34 12 would give 0x1234. The size check above covers this read and
    // that of bytes 4 to 7 below.
    const auto terminologyId = static_cast<unsigned>(link[12] | link[13] << 8);
    EXPECT_EQ(terminologyId, registrationResourceId);
#if defined(_WIN32)
    const auto linked = moduleResource("AETE", terminologyId);
    ASSERT_TRUE(linked.has_value()) << "the module has no AETE resource " << terminologyId;
    EXPECT_EQ(*linked, aete_);
#endif
    EXPECT_EQ(Bytes(link.begin() + 4, link.begin() + 8), field("class code").stored)
        << "the class code of 'hstm' is not the terminology's class code";
}

TEST_F(ResourceRelations, ModeFlagsAndEnablingConditionAdmitTheModesTheModuleAccepts) {
    const std::set<int> accepted = {plugInModeRGBColor, plugInModeCMYKColor};

    const Bytes& flags = property("mode").data;
    std::set<int> flagged;
    for (int mode = 0; mode < static_cast<int>(flags.size()) * 8; ++mode) {
        // Mode 0 is the top bit of the first byte: mode 3 tests 0x10 in byte 0, mode 9 tests 0x40
        // in byte 1.
        if (flags[static_cast<std::size_t>(mode / 8)] & (0x80 >> (mode % 8))) {
            flagged.insert(mode);
        }
    }
    EXPECT_EQ(flagged, accepted) << "'mode' flags " << hexBytes(flags);

    // "in (PSHOP_ImageMode, <mode name>, ...)"
    const std::string condition = cStringText(property("enbl").data);
    const std::string head = "in (PSHOP_ImageMode, ";
    ASSERT_EQ(condition.rfind(head, 0), 0u) << condition;
    ASSERT_EQ(condition.back(), ')') << condition;
    const std::pair<const char*, int> modeNames[] = {{"RGBMode", plugInModeRGBColor},
                                                     {"CMYKMode", plugInModeCMYKColor}};
    std::set<int> enabled;
    // Cuts off the head and the closing parenthesis and adds a separator so that the last name
    // ends like the others: "RGBMode, CMYKMode, " yields two names, and the next search finds
    // nothing and ends the loop.
    std::string list = condition.substr(head.size(), condition.size() - head.size() - 1) + ", ";
    for (std::size_t at = 0, comma; (comma = list.find(", ", at)) != std::string::npos; at = comma + 2) {
        const std::string name = list.substr(at, comma - at);
        // An unknown name leaves -1, which goes into the set too, so the final comparison fails as
        // well.
        int mode = -1;
        for (const auto& [text, number] : modeNames) {
            mode = name == text ? number : mode;
        }
        EXPECT_NE(mode, -1) << "'enbl' admits \"" << name << "\", a mode the module refuses";
        enabled.insert(mode);
    }
    EXPECT_EQ(enabled, accepted) << condition;
}

} // namespace
