#pragma once

#include <string>
#include <string_view>

// Whether the media a session description offers can take the sealed way: audio on IPv4 to one address that
// the encryption server announced. Returns an empty text when it can, else why not.
std::string UnsealableMedia(std::string_view sdp);

// The body of a SIP message and, when it carries one, its session description; empty otherwise.
std::string_view SessionDescriptionOf(std::string_view message);

// The value of the message's Call-ID header (long or compact form); empty when it has none.
std::string_view CallIdOf(std::string_view message);
