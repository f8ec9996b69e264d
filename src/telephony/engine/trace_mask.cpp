/*
 * Copies a trace line and replaces the value of every Authorization and Proxy-Authorization header
 * with " *****", matching the header names in any letter case at the start of a line. The name is
 * kept, and a carriage return ending the line stays, so the line breaks survive.
 */
#include "trace_mask.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Where a header named name starts a line in text at or after from, or npos.
std::size_t findHeader(std::string_view text, std::string_view name, std::size_t from)
{
    while (from < text.size()) {
        const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), name.begin(),
                                    name.end(), [](char a, char b) { return lower(a) == lower(b); });
        if (it == text.end())
            return std::string_view::npos;
        const auto at = static_cast<std::size_t>(it - text.begin());
        // Only a match at the start of the text or right after a newline counts, so
        // "authorization:" is never found inside "proxy-authorization:".
        if (at == 0 || text[at - 1] == '\n')
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

} // namespace

std::string MaskedTrace(std::string_view text)
{
    static constexpr std::array<std::string_view, 2> headers = {"authorization:", "proxy-authorization:"};
    std::string result(text);
    for (const std::string_view header : headers) {
        std::size_t at = findHeader(result, header, 0);
        while (at != std::string::npos) {
            const std::size_t valueStart = at + header.size();
            std::size_t end = result.find('\n', valueStart);
            if (end == std::string::npos)
                end = result.size();
            if (end > valueStart && result[end - 1] == '\r')
                --end;
            result.replace(valueStart, end - valueStart, " *****");
            // Resumes at the value's start; the inserted " *****" cannot match a header name.
            at = findHeader(result, header, valueStart);
        }
    }
    return result;
}
