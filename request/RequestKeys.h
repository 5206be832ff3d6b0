// The keys of the script's capture request descriptor. This table is what
// calling scripts build their descriptors from.
#pragma once

#include <cstdint>

#include "common/FourCharCode.h"

inline constexpr std::uint32_t keyMarkDirty = fourCharCode("pDty"); // boolean: true leaves the document marked changed
inline constexpr std::uint32_t keyOutputDirectory = fourCharCode("pDir");  // string: percent-encoded UTF-8 directory
inline constexpr std::uint32_t keyLeft = fourCharCode("pLft");             // integer: first column
inline constexpr std::uint32_t keyTop = fourCharCode("pTop");              // integer: first row
inline constexpr std::uint32_t keyRight = fourCharCode("pRgt");            // integer: column after the last
inline constexpr std::uint32_t keyBottom = fourCharCode("pBot");           // integer: row after the last
inline constexpr std::uint32_t keyIncludeSelection = fourCharCode("pSel"); // optional boolean, absent means true

static_assert(keyMarkDirty == 0x70447479 && keyOutputDirectory == 0x70446972 && keyLeft == 0x704C6674 &&
              keyTop == 0x70546F70 && keyRight == 0x70526774 && keyBottom == 0x70426F74 &&
              keyIncludeSelection == 0x7053656C);
