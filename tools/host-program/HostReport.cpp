/*
 * Writes the host's report as "key=value" lines between a start and an end line, and reads it back
 * from a program's output. Free text is escaped on the way out and unescaped on the way in, so
 * that a line break in a message cannot split a line. The reader skips lines without an equals
 * sign and ignores keys it does not know, so other output may surround the report. Several reports
 * in one stream are cut apart at their start and end lines, each then parsed on its own.
 */
#include "tools/host-program/HostReport.h"

#include <cstdlib>
#include <map>

namespace hostprogram {
namespace {

// Output is printable ASCII only: a line feed becomes \x0a, a backslash is doubled, and each byte
// of a UTF-8 sequence is escaped separately.
std::string escape(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // char may be signed; without the cast a byte above 0x7F could be negative and index
        // outside the hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte > 0x7E) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Returns -1 for a character that is not a hex digit, which unescape uses as its test.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses escape, and takes upper-case digits too: \x4A gives 4 * 16 + 10 = 74, the letter J. A
// backslash that starts neither form, or a \x cut short by the end of the text, throws instead of
// being kept as text.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
                   hexValue(text[i + 3]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            i += 3;
        } else {
            throw HostReportError("bad escape in the host's report");
        }
    }
    return out;
}

// The field must be present and not empty, and strtoll must stop at its very end, so "12ms" is
// refused.
std::int64_t number(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second.empty()) {
        throw HostReportError("the host's report has no " + key);
    }
    char* end = nullptr;
    const long long value = std::strtoll(found->second.c_str(), &end, 10);
    if (*end != '\0') {
        throw HostReportError("the host's report has a bad " + key + ": " + found->second);
    }
    return value;
}

} // namespace

std::string formatHostReport(const HostReport& report) {
    std::string out = std::string(reportStartLine) + "\n";
    out += "result=" + std::to_string(report.result) + "\n";
    out += "message=" + escape(report.message) + "\n";
    out += "dirty=" + std::to_string(report.dirty) + "\n";
    out += "module_ns=" + std::to_string(report.moduleNanoseconds) + "\n";
    out += "document_ns=" + std::to_string(report.documentNanoseconds) + "\n";
    // The two profile lines appear together or not at all, and parseHostReport reads missing ones
    // as empty strings.
    if (!report.srgbProfile.empty()) {
        out += "srgb_profile=" + escape(report.srgbProfile) + "\n";
        out += "srgb_profile_origin=" + escape(report.srgbProfileOrigin) + "\n";
    }
    out += "width=" + std::to_string(report.width) + "\n";
    out += "height=" + std::to_string(report.height) + "\n";
    out += std::string("contracts_kept=") + (report.contractsKept ? "1" : "0") + "\n";
    for (const auto& violation : report.violations) {
        out += "violation=" + escape(violation) + "\n";
    }
    // Written only for a positive strip number; the reader treats the line as optional.
    if (report.strip > 0) {
        out += "strip=" + std::to_string(report.strip) + "\n";
    }
    out += std::string(reportEndLine) + "\n";
    return out;
}

// Expects the text of one report. If a key comes twice the later value wins, except for
// violations, which are collected in order.
HostReport parseHostReport(const std::string& text) {
    std::map<std::string, std::string> fields;
    HostReport report;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // a Windows program's text output
        }
        // Splits at the first equals sign only, so a value may contain more of them; escape leaves
        // them as they are.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue; // not part of the report
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "violation") {
            report.violations.push_back(unescape(value));
        } else {
            fields[key] = value;
        }
    }
    // Looking up with [] yields an empty string for a missing key, so output without the start
    // line fails here, before any field is blamed for being absent.
    if (fields["qbv-host-report"] != "1") {
        throw HostReportError("the host program printed no report");
    }
    report.result = static_cast<std::int32_t>(number(fields, "result"));
    // Text fields use the same lookup, so a missing one becomes empty, while number() throws for a
    // missing numeric field.
    report.message = unescape(fields["message"]);
    report.dirty = static_cast<std::int32_t>(number(fields, "dirty"));
    report.moduleNanoseconds = number(fields, "module_ns");
    report.documentNanoseconds = number(fields, "document_ns");
    report.srgbProfile = unescape(fields["srgb_profile"]);
    report.srgbProfileOrigin = unescape(fields["srgb_profile_origin"]);
    report.width = number(fields, "width");
    report.height = number(fields, "height");
    report.contractsKept = number(fields, "contracts_kept") == 1;
    if (fields.count("strip") != 0) {
        report.strip = number(fields, "strip");
    }
    return report;
}

// Can be called on output that is still growing: only reports whose end line is complete are
// returned. It keeps no state between calls, so each call starts from the beginning of the text.
std::vector<HostReport> parseHostReports(const std::string& text) {
    std::vector<HostReport> reports;
    std::size_t start = std::string::npos; // where the report being read began
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // A last line without its line feed is left alone, even if it already reads like an end
        // line.
        if (end == std::string::npos) {
            break; // a line still being written
        }
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line == reportStartLine) {
            // A new start line replaces an unfinished one, so a report that broke off is dropped
            // and does not mix with the next.
            start = at;
        } else if (line == reportEndLine && start != std::string::npos) {
            // A malformed report throws out of this function, and the reports gathered before it
            // are not returned.
            reports.push_back(parseHostReport(text.substr(start, end - start)));
            // Clearing the start makes a stray end line harmless until another report begins.
            start = std::string::npos;
        }
        at = end + 1;
    }
    return reports;
}

} // namespace hostprogram
