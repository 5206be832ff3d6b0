// Writes the seed corpus of both fuzzers:
//   fuzz_write_seeds fuzz/corpus
// gives fuzz/corpus/start_call/<seed> and fuzz/corpus/decode_output_path/<seed>.
// Every start-call seed is checked to decode back to its scenario first.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/seeds/SeedScenarios.h"
#include "fuzz/start_call/ScenarioBytes.h"

namespace {

// Binary mode keeps the bytes as they are, and an existing file is replaced. If the file cannot be
// opened, the write does nothing and the result is false.
bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace

// Returns 2 for wrong usage and 1 at the first seed that fails; seeds written before that stay on
// disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    std::filesystem::create_directories(corpus / "start_call");
    std::filesystem::create_directories(corpus / "decode_output_path");
    int written = 0;
    for (const fuzzcheck::StartCallSeed& seed : fuzzcheck::startCallSeeds()) {
        const std::string bytes = fuzzcheck::encodeScenario(seed.scenario);
        // Guards against a scenario field that the byte form cannot carry: the fuzzer would then
        // run another case than the one whose outcome was stated.
        if (!(fuzzcheck::decodeScenario(bytes) == seed.scenario)) {
            std::fprintf(stderr, "seed %s does not decode back to its scenario\n", seed.name.c_str());
            return 1;
        }
        if (!writeFile(corpus / "start_call" / seed.name, bytes)) {
            std::fprintf(stderr, "cannot write seed %s\n", seed.name.c_str());
            return 1;
        }
        ++written;
    }
    // No codec is needed here, because the encoded text is itself the fuzzer's input. It is
    // written by its size, so the NUL inside raw-nul survives.
    for (const fuzzcheck::PathSeed& seed : fuzzcheck::pathSeeds()) {
        if (!writeFile(corpus / "decode_output_path" / seed.name, seed.encoded)) {
            std::fprintf(stderr, "cannot write seed %s\n", seed.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d seeds written to %s\n", written, corpus.string().c_str());
    return 0;
}
