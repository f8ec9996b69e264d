#pragma once

#include <netinet/in.h>

#include <cstdint>

// Connects the process's own UDP socket bound to 127.0.0.1:localPort (the SIP stack's) to peer, so that it
// hears nobody else. False when no such socket exists or it cannot be connected.
bool ConnectLoopbackUdpSocket(std::uint16_t localPort, const sockaddr_in &peer);
