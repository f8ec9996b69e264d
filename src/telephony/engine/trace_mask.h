#pragma once

#include <string>
#include <string_view>

// A line of the engine's trace as it may be written to disk: the values of Authorization and
// Proxy-Authorization headers (the digest answer to the registrar) are masked.
std::string MaskedTrace(std::string_view text);
