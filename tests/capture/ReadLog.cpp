/*
 * Turns rectangles and logged reads into plain text that tests compare with literals.
 */
#include "tests/capture/ReadLog.h"

std::string describe(const VRect& rect) {
    return std::to_string(rect.top) + ", " + std::to_string(rect.left) + ", " + std::to_string(rect.bottom) + ", " +
           std::to_string(rect.right);
}

std::string channelsRead(const simhost::CallLog& log) {
    std::string text;
    for (const simhost::Call& read : log.of(simhost::Operation::ReadPixels)) {
        text += text.empty() ? "" : " ";
        // A read without a known port still takes its place in the text.
        text += read.knownPort ? simhost::describe(read.channel) : "unknown port";
    }
    return text;
}
