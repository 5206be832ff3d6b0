/*
 * Supplies the tests with resource bytes from two sources: files in the build's output and, on
 * Windows, the loaded module. registrationResource hides the choice, going through moduleResource
 * on Windows and generatedResource elsewhere. The module is loaded on first use and shared by
 * moduleResource and moduleExports through one static object.
 */
#include "tests/resources/RegistrationResource.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/TempDirectory.h"

#if defined(_WIN32)
#include <windows.h>

#include "simhost/ModuleFile.h"
#endif

namespace {

std::filesystem::path programDirectory() {
#if defined(_WIN32)
    return std::filesystem::path(simhost::besideThisProgram(L"")); // the folder, ending in its separator
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

#if defined(_WIN32)
// The shipped module, loaded once for the whole program and freed at its end.
class LoadedModule {
public:
    // If loading fails the constructor throws, so the destructor does not run and FreeLibrary
    // never receives a null handle. The static in shippedModule then stays uninitialised, and the
    // next call tries again.
    LoadedModule() : handle_(LoadLibraryW(simhost::besideThisProgram(simhost::moduleFileName).c_str())) {
        if (handle_ == nullptr) {
            throw std::runtime_error("cannot load QuillbrookvantixNative.8be (error " + std::to_string(GetLastError()) +
                                     ")");
        }
    }
    ~LoadedModule() { FreeLibrary(handle_); }
    // A copy would free the same handle a second time.
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    [[nodiscard]] HMODULE handle() const { return handle_; }

private:
    HMODULE handle_;
};

HMODULE shippedModule() {
    static const LoadedModule module;
    return module.handle();
}
#endif

} // namespace

std::vector<std::uint8_t> generatedFile(std::string_view name) {
    const auto path = programDirectory() / QBV_GENERATED_RESOURCE_DIR / std::string(name);
    auto bytes = readFileBytes(path);
    // An empty result counts as a failed read, so a generated file of zero bytes throws too
    // instead of being compared as valid.
    if (bytes.empty()) {
        throw std::runtime_error("cannot read " + utf8Path(path) + " (made by the qbv_registration_resources target)");
    }
    return bytes;
}

std::vector<std::uint8_t> generatedResource(std::string_view type) {
    return generatedFile(std::string(type) + ".bin");
}

#if defined(_WIN32)
std::optional<std::vector<std::uint8_t>> moduleResource(std::string_view type, unsigned id) {
    // Widens char by char without any decoding, which is right only for ASCII names.
    const std::wstring wideType(type.begin(), type.end()); // the types are ASCII
    HMODULE module = shippedModule();
    HRSRC found =
        FindResourceExW(module, wideType.c_str(), MAKEINTRESOURCEW(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    // A missing resource is an ordinary answer that the caller can test for, while one that is
    // found but cannot be loaded throws below.
    if (found == nullptr) {
        return std::nullopt;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (loaded == nullptr || bytes == nullptr) {
        throw std::runtime_error("resource " + std::string(type) + " was found but cannot be loaded");
    }
    // Copies the bytes, because LockResource points into the loaded module; the result stays
    // usable independently of it.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool moduleExports(const char* name) {
    return GetProcAddress(shippedModule(), name) != nullptr;
}

std::vector<std::uint8_t> registrationResource(std::string_view type) {
    auto bytes = moduleResource(type, registrationResourceId);
    if (!bytes) {
        throw std::runtime_error("QuillbrookvantixNative.8be has no resource " + std::string(type) + " " +
                                 std::to_string(registrationResourceId) + " in language neutral");
    }
    return *bytes;
}
#else
std::vector<std::uint8_t> registrationResource(std::string_view type) {
    return generatedResource(type);
}
#endif
