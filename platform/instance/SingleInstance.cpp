/*
 * A file lock decides which process is the primary, and a Unix socket beside it carries command
 * lines to that process. start() tries the lock and the hand-over in turn until one works or time
 * runs out. A message is a four-byte big-endian length and the text, answered with one
 * acknowledgement byte. The primary serves connections one after another on its listener thread,
 * which the destructor ends through a pipe. The socket path is created and removed only while the
 * lock is held.
 */
#include "platform/instance/SingleInstance.h"

#include "platform/instance/RuntimeFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace instance
{
namespace
{
using Clock = std::chrono::steady_clock;

// Never negative, since poll would take a negative time-out as waiting for ever. Less than one
// whole millisecond counts as 0.
int millisecondsLeft (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? (int) left : 0;
}

bool makeAddress (const std::string& path, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero, which the memset has already put there; a
    // longer path is refused rather than cut.
    if (path.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.c_str(), path.size());
    return true;
}

// The kernel supplies these credentials, so the other side cannot state a user of its choice. Both
// the serving and the sending side check them.
bool peerIsOwnUser (int fd)
{
    ucred credentials {};
    socklen_t length = sizeof (credentials);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

// The length of the valid UTF-8 sequence at the start of the bytes (1 to
// 4), or 0 when they start with none: no overlong forms, no surrogates,
// nothing above U+10FFFF.
size_t validSequenceLength (const unsigned char* p, size_t available)
{
    // The first byte is read without a check, so available must be at least 1.
    const auto lead = p[0];
    if (lead < 0x80)
        return 1;

    size_t length;
    std::uint32_t cp, minimum;
    if ((lead & 0xe0) == 0xc0)
        length = 2, cp = lead & 0x1fu, minimum = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, cp = lead & 0x0fu, minimum = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, cp = lead & 0x07u, minimum = 0x10000;
    else
        return 0;

    if (length > available)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3fu);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, below 0x80, and is refused, while
    // C3 A9 gives 0xE9 and length 2.
    if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}

// Waits for the descriptor to become ready for events; false on time-out.
bool waitFor (int fd, short events, Clock::time_point deadline)
{
    for (;;)
    {
        // The time-out is worked out anew on each turn, so signals that interrupt the poll do not
        // extend the deadline. Error and hang-up events also give r > 0; the send or recv that
        // follows then reports them.
        pollfd p { fd, events, 0 };
        const auto r = ::poll (&p, 1, millisecondsLeft (deadline));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// Moves all size bytes in the direction of events (POLLOUT: send, POLLIN:
// receive) before the deadline; false on time-out, error or end of stream.
bool transferAll (int fd, short events, char* p, size_t size, Clock::time_point deadline)
{
    while (size > 0)
    {
        if (! waitFor (fd, events, deadline))
            return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that could end the process. One call may move fewer bytes than asked, hence the
        // loop.
        const auto n = events == POLLOUT ? ::send (fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT) : ::recv (fd, p, size, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        p += n;
        size -= (size_t) n;
    }
    return true;
}

bool writeAll (int fd, const void* data, size_t size, Clock::time_point deadline)
{
    return transferAll (fd, POLLOUT, const_cast<char*> (static_cast<const char*> (data)), size, deadline);
}

bool readAll (int fd, void* data, size_t size, Clock::time_point deadline) { return transferAll (fd, POLLIN, static_cast<char*> (data), size, deadline); }

// Setting the descriptor to -1 makes a repeated call harmless and keeps a reused number from being
// closed by mistake.
void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}
} // namespace

SingleInstance::SingleInstance (std::string folderToUse, std::string nameToUse)
    : folder (std::move (folderToUse))
    , name (std::move (nameToUse))
{
}

SingleInstance::~SingleInstance()
{
    // The thread must be joined before the descriptors it polls are closed. The join waits for a
    // receiver call in progress, so the object must not be destroyed from within the receiver.
    if (listener.joinable())
    {
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write (wakeFds[1], &wake, 1);
        listener.join();
    }

    if (listenFd >= 0)
    {
        closeFd (listenFd);
        ::unlink (getSocketPath().c_str()); // still ours: we hold the lock
    }

    closeFd (wakeFds[0]);
    closeFd (wakeFds[1]);
    // Closed last: once the lock is free, another process may create its own socket at the same
    // path, and a later unlink would remove that one.
    closeFd (lockFd); // releases the lock
}

SingleInstance::Outcome SingleInstance::start (const std::string& commandLine, Receiver receiverToUse, int timeoutMs)
{
    if (! prepareFolder (folder))
        return Outcome::folderUnusable;

    sockaddr_un address;
    if (! makeAddress (getSocketPath(), address))
        return Outcome::folderUnusable;

    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // the lock held after this process has ended. O_NOFOLLOW makes the open fail on a link.
    lockFd = ::open (getLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return Outcome::folderUnusable;

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    // Both ways are retried because the state can change between turns: the primary may end, which
    // frees the lock, or may hold the lock but not listen yet. When attempts fail at once, a
    // time-out of 120 ms gives tries at about 0, 50, 100 and 120 ms.
    for (;;)
    {
        if (tryTakeLock())
        {
            primary = true;
            // Must be set before listen(), which starts the thread that reads it.
            receiver = std::move (receiverToUse);
            listen();
            return Outcome::primary;
        }

        if (sendToPrimary (getSocketPath(), commandLine, millisecondsLeft (deadline)))
        {
            closeFd (lockFd);
            return Outcome::handedOver;
        }

        if (millisecondsLeft (deadline) == 0)
        {
            closeFd (lockFd);
            return Outcome::primaryNotAnswering;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (std::min (50, millisecondsLeft (deadline))));
    }
}

bool SingleInstance::tryTakeLock()
{
    for (;;)
    {
        // LOCK_NB returns at once when another process holds the lock. The system drops the lock
        // when its holder ends, even by a crash, so a leftover lock file blocks nobody.
        if (::flock (lockFd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool SingleInstance::listen()
{
    sockaddr_un address;
    // The result needs no check, as start() has already built an address from this path.
    makeAddress (getSocketPath(), address);

    // Whatever is at the path belongs to an earlier primary that has ended:
    // only the holder of the lock creates the socket.
    ::unlink (getSocketPath().c_str());

    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0)
        return false;

    // The pipe comes last, so a failure at any of the three steps leaves just the listening socket
    // and its path to clean up.
    if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (listenFd, 16) != 0
        || ::pipe2 (wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        closeFd (listenFd);
        ::unlink (getSocketPath().c_str());
        return false;
    }

    // Started after the socket and the pipe are ready, since run() uses both without further
    // checks.
    listener = std::thread ([this] { run(); });
    return true;
}

void SingleInstance::run()
{
    for (;;)
    {
        pollfd fds[2] { { listenFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        // Checked before the socket, so that shutting down does not wait for further queued
        // connections.
        if (fds[1].revents != 0)
            return;

        if ((fds[0].revents & POLLIN) != 0)
        {
            // The listening socket is non-blocking because a client may be gone between poll and
            // accept; a blocking accept could then hang and miss the wake-up.
            const auto connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection >= 0)
            {
                serve (connection);
                ::close (connection);
            }
        }
    }
}

void SingleInstance::serve (int connection)
{
    if (! peerIsOwnUser (connection))
        return;

    const auto deadline = Clock::now() + std::chrono::milliseconds (ioTimeoutMs);

    unsigned char header[4];
    if (! readAll (connection, header, sizeof (header), deadline))
        return;

    // The first byte is the highest: 00 00 01 02 gives 258. The limit is tested before the text is
    // allocated, so a huge length costs no memory.
    const std::uint32_t size = ((std::uint32_t) header[0] << 24) | ((std::uint32_t) header[1] << 16) | ((std::uint32_t) header[2] << 8) | header[3];
    if (size > maxMessageBytes)
        return;

    std::string text (size, '\0');
    if (size > 0 && ! readAll (connection, text.data(), size, deadline))
        return;

    if (receiver)
        receiver (withValidUtf8 (text));

    // Sent after the receiver has returned, so the receiver's running time counts against the
    // sender's time-out. On the early returns above the connection closes without this byte, and
    // the sender takes that as a failure.
    writeAll (connection, &acknowledgement, 1, deadline);
}

std::string SingleInstance::withValidUtf8 (const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    std::string valid;
    valid.reserve (text.size());
    for (size_t i = 0; i < text.size();)
    {
        // A bad byte becomes one '?' and the scan moves on by just that byte, so valid text behind
        // it survives: the bytes 61 C3 28 become "a?(". The result is never longer than the input.
        const auto length = validSequenceLength (bytes + i, text.size() - i);
        if (length == 0)
        {
            valid.push_back ('?');
            ++i;
        }
        else
        {
            valid.append (text, i, length);
            i += length;
        }
    }
    return valid;
}

bool SingleInstance::sendToPrimary (const std::string& socketPath, const std::string& commandLine, int timeoutMs)
{
    if (commandLine.size() > maxMessageBytes)
        return false;

    sockaddr_un address;
    if (! makeAddress (socketPath, address))
        return false;

    // Non-blocking: a connect to a full backlog fails at once instead of
    // waiting without bound; the caller retries.
    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    // A socket file left by a crashed primary refuses the connection, which counts as a plain
    // failure here; start() then tries the lock again.
    bool ok = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && peerIsOwnUser (fd);

    if (ok)
    {
        const auto size = (std::uint32_t) commandLine.size();
        const unsigned char header[4] { (unsigned char) (size >> 24), (unsigned char) (size >> 16), (unsigned char) (size >> 8), (unsigned char) size };
        std::uint8_t reply = 0;
        // The steps share one deadline and stop at the first failure. An empty command line sends
        // just the header, as writeAll() succeeds at once for size 0.
        ok = writeAll (fd, header, sizeof (header), deadline) && writeAll (fd, commandLine.data(), commandLine.size(), deadline)
             && readAll (fd, &reply, 1, deadline) && reply == acknowledgement;
    }

    closeFd (fd);
    return ok;
}
} // namespace instance
