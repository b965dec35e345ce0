// Sockets: the system headers for addresses and byte order, and socket creation.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace zorv::platform {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kInvalidSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kInvalidSocket = -1;
#endif

// Starts the system's socket library once per process (Winsock); nothing to do elsewhere.
void StartSockets();

// A new socket that child processes do not inherit; kInvalidSocket on failure.
Socket OpenSocket(int family, int type, int protocol);

}  // namespace zorv::platform
