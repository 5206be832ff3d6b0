/*
 * Builds the record by joining fixed text and decimal numbers, so nothing in it ever needs
 * escaping.
 */
#include "output/ResultRecord.h"

std::string formatResultRecord(std::int32_t width, std::int32_t height) {
    std::string record = R"({"ok":true,"width":)";
    record += std::to_string(width);
    record += R"(,"height":)";
    record += std::to_string(height);
    record += R"(,"protocol":)";
    record += std::to_string(kResultProtocol);
    record += '}';
    return record;
}
