/*
 * Turns recorded host calls into readable text and answers queries about them. Call::describe
 * builds one line from the fields that its operation uses, with the helpers above it formatting
 * keys, rectangles and bytes, and CallLog::describe joins those lines. The queries scan the whole
 * log and return copies or counts, so their results stay valid when the log is appended to or
 * cleared.
 */
#include "simhost/CallLog.h"

#include <algorithm>
#include <sstream>

namespace simhost {

const char* operationName(Operation operation) {
    switch (operation) {
    case Operation::AcquireSuite: return "AcquireSuite";
    case Operation::ReleaseSuite: return "ReleaseSuite";
    case Operation::HandleToDescriptor: return "HandleToDescriptor";
    case Operation::HasKey: return "HasKey";
    case Operation::GetBoolean: return "GetBoolean";
    case Operation::GetInteger: return "GetInteger";
    case Operation::GetStringLength: return "GetStringLength";
    case Operation::GetString: return "GetString";
    case Operation::Free: return "Free";
    case Operation::ReadPixels: return "ReadPixels";
    case Operation::Convert8: return "Convert8";
    }
    // Reached only by a value that is not one of the enumerators.
    return "?";
}

bool hasShortResult(Operation operation) {
    // The 32-bit operations are the ones listed, so a new enumerator counts as short until it is
    // named here.
    return operation != Operation::AcquireSuite && operation != Operation::ReleaseSuite &&
           operation != Operation::Convert8;
}

std::int32_t defaultFailureCode(Operation operation) {
    // Follows the position in the enumeration: ReadPixels is 9 and gives -1010. Inserting an
    // enumerator before it shifts its code and those after it.
    return -1001 - static_cast<std::int32_t>(operation);
}

std::string describe(const ChannelRef& channel) {
    switch (channel.role) {
    case ChannelRole::Composite: return "composite[" + std::to_string(channel.index) + "]";
    case ChannelRole::Transparency: return "transparency";
    case ChannelRole::Selection: return "selection";
    }
    return "?";
}

namespace {

std::string keyText(std::uint32_t key) {
    std::string text = "'";
    // Goes from the most significant byte down, so 0x70446972 reads 'pDir'. Bytes outside
    // printable ASCII become '?', which keeps the text at four characters between the quotes.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((key >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text + "'";
}

std::string rectText(const VRect& r) {
    std::ostringstream out;
    out << "{t" << r.top << " l" << r.left << " b" << r.bottom << " r" << r.right << "}";
    return out.str();
}

std::string printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        // The backslash is escaped as well, so that a literal "\x" in the bytes cannot be mistaken
        // for an escape written here.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += c;
        } else {
            static const char digits[] = "0123456789abcdef";
            // Where char is signed, a byte from 0x80 up is negative and would index outside
            // digits, hence the cast before the shift. 0xC3 gives 12 and 3, written "\xc3".
            const auto b = static_cast<unsigned char>(c);
            text += "\\x";
            text += digits[b >> 4];
            text += digits[b & 0xF];
        }
    }
    return text;
}

} // namespace

std::string Call::describe() const {
    std::ostringstream out;
    out << operationName(operation) << "(";
    switch (operation) {
    case Operation::AcquireSuite:
    case Operation::ReleaseSuite: out << "\"" << suiteName << "\", " << suiteVersion; break;
    // Has no argument to show; the number of the descriptor it made follows the result below.
    case Operation::HandleToDescriptor: break;
    case Operation::Free: out << "descriptor " << descriptor; break;
    case Operation::HasKey:
    case Operation::GetBoolean:
    case Operation::GetInteger:
    case Operation::GetStringLength:
    case Operation::GetString:
        out << "descriptor " << descriptor << ", " << keyText(key);
        if (operation == Operation::GetString) {
            out << ", maxLength " << maxLength;
        }
        break;
    case Operation::ReadPixels:
        // The qualification is needed because inside this method the plain name describe finds the
        // member, which takes no channel.
        out << (knownPort ? simhost::describe(channel) : std::string("unknown port")) << " type " << channelType
            << ", source " << rectText(scaling.sourceRect) << ", destination " << rectText(scaling.destinationRect)
            << ", write " << rectText(writeRect) << ", memory {rowBits " << memory.rowBits << " colBits "
            << memory.colBits << " bitOffset " << memory.bitOffset << " depth " << memory.depth << "}";
        break;
    case Operation::Convert8: out << sourceSpace << ", " << targetSpace << ", count " << count; break;
    }
    out << ") -> " << result;
    if (injected) {
        out << " (injected)";
    }
    // Depends on the stored flag and not on the result, so a value written by a call that returned
    // an error still shows.
    if (stored) {
        if (operation == Operation::GetString) {
            out << ", wrote \"" << printable(storedText) << "\"";
        } else if (operation != Operation::HandleToDescriptor) {
            out << ", stored " << storedValue;
        } else {
            out << ", made descriptor " << descriptor;
        }
    }
    // The written rectangle is shown only for a result of 0; the requested one is already among
    // the arguments.
    if (operation == Operation::ReadPixels && result == 0) {
        out << ", wrote " << rectText(wroteRect);
    }
    return out.str();
}

std::vector<Call> CallLog::of(Operation operation) const {
    std::vector<Call> selected;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(selected),
                 [operation](const Call& call) { return call.operation == operation; });
    return selected;
}

std::size_t CallLog::count(Operation operation) const {
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [operation](const Call& call) { return call.operation == operation; }));
}

std::vector<Operation> CallLog::operations() const {
    std::vector<Operation> sequence;
    sequence.reserve(calls_.size());
    for (const Call& call : calls_) {
        sequence.push_back(call.operation);
    }
    return sequence;
}

std::string CallLog::describe() const {
    std::string text;
    // Numbering starts at 0, so "#3" is the call that operator[](3) returns. An empty log gives an
    // empty string.
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        text += "  #" + std::to_string(i) + " " + calls_[i].describe() + "\n";
    }
    return text;
}

} // namespace simhost
