// A failure to read or write an image file; the message names the file and
// what is wrong with it, in one line.
#pragma once

#include <stdexcept>

namespace qbv::imaging {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qbv::imaging
