// Limits for JSON that comes from outside the program (room link, catalogue,
// cloud answers, the audio SDK's answers, scenario files). The parsers copy
// and destroy nested values recursively, so a text nested deeper than any
// real message could exhaust the stack: such a text is refused before it is
// parsed. The check is one linear pass without recursion.
#pragma once

#include <cstddef>
#include <string>

namespace vyrnos::outsidejson {

// No message of the services or the SDK nests deeper than a dozen levels.
constexpr std::size_t kMaxDepth = 64;
// The largest answers (catalogues with their change logs) stay far below.
constexpr std::size_t kMaxBytes = 16u * 1024 * 1024;

// Why the text is refused, or an empty text when it may be parsed. Only the
// nesting of arrays and objects outside strings is counted; whether the text
// is valid JSON is left to the parser.
inline std::string problem(const char* data, std::size_t size, std::size_t maxBytes = kMaxBytes,
                           std::size_t maxDepth = kMaxDepth)
{
    if (size > maxBytes)
        return "it is " + std::to_string(size) + " bytes long, more than " + std::to_string(maxBytes);
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return "it nests deeper than " + std::to_string(maxDepth) + " levels";
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return std::string();
}

inline std::string problem(const std::string& text)
{
    return problem(text.data(), text.size());
}

}  // namespace vyrnos::outsidejson
