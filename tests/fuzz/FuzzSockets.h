#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzzsupport
{
// Connects a new socket of the family to the address, writes the bytes,
// closes the writing side and reads until the peer closes the connection
// (it has then served what it was sent). A connection that fails ends the
// run: the server under test is gone.
inline void sendAndReadToEnd (int family, const sockaddr* address, socklen_t length, const uint8_t* data, size_t size)
{
    const int fd = ::socket (family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect (fd, address, length) != 0)
        std::abort();

    for (size_t at = 0; at < size;)
    {
        const auto n = ::send (fd, data + at, size - at, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        at += (size_t) n;
    }
    ::shutdown (fd, SHUT_WR);

    char reply[65536];
    while (::recv (fd, reply, sizeof (reply), 0) > 0)
    {
    }
    ::close (fd);
}
} // namespace fuzzsupport
