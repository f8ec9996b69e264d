/*
 * Reads just enough of a SIP message and its SDP body to route a call's audio. The text is split
 * into lines, and headers are matched by their long or compact name regardless of case. The body
 * is taken only when a Content-Type header names SDP. UnsealableMedia walks the SDP lines once,
 * tracking whether it is inside an accepted audio section and which c= line applies to it. The
 * functions that return views point into the text passed in, so that text must outlive their
 * results.
 */
#include "media_offer.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// Splits on LF and drops one CR before it, so "a\r\nb\n" gives "a" and "b". Blank lines inside are
// kept, but a final newline adds no empty line, because the loop stops once the text is empty.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        result.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return result;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The value of a header line "Name: value" when the line is that header, long or compact form.
bool headerValue(std::string_view line, std::string_view name, std::string_view compact, std::string_view &value)
{
    // A form matches only when a colon follows it after optional blanks. With compact "c", the
    // line "Call-ID: x" leaves "all-ID: x", whose first character is not ':', so that line is
    // skipped.
    for (const std::string_view form : {name, compact}) {
        if (form.empty() || !startsWithNoCase(line, form))
            continue;
        std::string_view rest = trimmed(line.substr(form.size()));
        if (rest.empty() || rest.front() != ':')
            continue;
        value = trimmed(rest.substr(1));
        return true;
    }
    return false;
}

std::string_view headOf(std::string_view message)
{
    const auto end = message.find("\r\n\r\n");
    return end == std::string_view::npos ? message : message.substr(0, end);
}

} // namespace

std::string UnsealableMedia(std::string_view sdp)
{
    std::string_view sessionConnection;
    bool inAudio = false;
    bool audioSeen = false;
    bool audioHasConnection = false;
    std::string reason;
    // Runs whenever an audio section ends, at the next m= line or at the end of input. An audio
    // section without its own c= line falls back to the session-level one. Only the first reason
    // found is kept.
    const auto closeAudio = [&] {
        if (inAudio && !audioHasConnection && !sessionConnection.starts_with("IN IP4 ") && reason.empty())
            reason = "the audio has no IPv4 connection line";
        inAudio = false;
    };
    for (const std::string_view line : lines(sdp)) {
        if (line.starts_with("m=")) {
            closeAudio();
            const std::string_view media = line.substr(2);
            // A stream offered with port 0 is declined: it carries nothing.
            const auto space = media.find(' ');
            // Takes the two characters after the first space. For "audio 0 RTP/AVP 0" that is "0
            // ", so the stream counts as declined; for "audio 4000 RTP/AVP 0" it is "40".
            const std::string_view port = space == std::string_view::npos ? "" : media.substr(space + 1, 2);
            if (media.starts_with("audio ") && port != "0 ") {
                inAudio = true;
                audioSeen = true;
                audioHasConnection = false;
            }
        } else if (line.starts_with("c=")) {
            const std::string_view connection = line.substr(2);
            if (!inAudio) {
                // A c= line outside audio is kept as the session-level one only until the first
                // accepted audio section has been seen.
                if (!audioSeen)
                    sessionConnection = connection;
            } else {
                audioHasConnection = true;
                if (!connection.starts_with("IN IP4 ") && reason.empty())
                    reason = "the audio connection line is not IPv4: " + std::string(connection);
            }
        }
    }
    closeAudio();
    if (!audioSeen)
        return "no audio line";
    return reason;
}

std::string_view SessionDescriptionOf(std::string_view message)
{
    const auto end = message.find("\r\n\r\n");
    // Without the blank line that ends the headers, there is no body to return.
    if (end == std::string_view::npos)
        return {};
    bool isSdp = false;
    for (const std::string_view line : lines(message.substr(0, end))) {
        std::string_view value;
        // When Content-Type appears more than once, the last one decides.
        if (headerValue(line, "Content-Type", "c", value))
            isSdp = startsWithNoCase(value, "application/sdp");
    }
    return isSdp ? message.substr(end + 4) : std::string_view();
}

std::string_view CallIdOf(std::string_view message)
{
    for (const std::string_view line : lines(headOf(message))) {
        std::string_view value;
        // The first Call-ID header wins.
        if (headerValue(line, "Call-ID", "i", value))
            return value;
    }
    return {};
}
