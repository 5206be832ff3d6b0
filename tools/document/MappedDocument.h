// A document file mapped read-only, its planes left where the file holds
// them: the host program hands them to the simulated host's channels
// without a copy of its own. Unmapped when it goes; the planes' spans are
// good for as long as it lives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "tools/document/DocumentFile.h"
#include "tools/document/MappedFile.h"

namespace document {

class MappedDocument {
public:
    // Checks the file as readDocumentFile does. Throws DocumentFileError
    // naming the file and the problem.
    explicit MappedDocument(const std::filesystem::path& path);

    // Everything but the planes: their vectors are empty (the transparency
    // and the selection there, empty, when the file has them); the profile
    // is copied.
    [[nodiscard]] const ImageDocument& shape() const { return shape_; }
    [[nodiscard]] std::span<const std::uint8_t> colourPlane(std::size_t index) const { return colour_.at(index); }
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> transparency() const { return transparency_; }
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> selection() const { return selection_; }

private:
    MappedFile file_;
    ImageDocument shape_;
    std::vector<std::span<const std::uint8_t>> colour_;
    std::optional<std::span<const std::uint8_t>> transparency_;
    std::optional<std::span<const std::uint8_t>> selection_;
};

} // namespace document
