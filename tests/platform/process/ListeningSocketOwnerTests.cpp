/*
 * Looks up which user listens on a local TCP port, first in fixed text laid out like the kernel's
 * socket tables and then against a real socket. The first test feeds parseListenerUid rows that
 * differ in address, state and port; the second takes one socket through bind, listen and close
 * and asks findListenerUid at each stage.
 */
#include "platform/process/ListeningSocketOwner.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TEST (ListeningSocketOwner, ReadsTheUidOfTheListenerOnThePort)
{
    // Port 27018 = 0x698A, 27019 = 0x698B.
    const std::string table = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                              "   0: 0100007F:698A 0100007F:D000 01 00000000:00000000 00:00000000 00000000     5        0 1 1 0\n"
                              "   1: 0A00000F:698A 00000000:0000 0A 00000000:00000000 00:00000000 00000000     6        0 2 1 0\n"
                              "   2: 0100007F:698A 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 3 1 0\n"
                              "   3: 00000000:698B 00000000:0000 0A 00000000:00000000 00:00000000 00000000    42        0 4 1 0\n"
                              "   4: garbage\n";

    struct Case
    {
        int port;
        std::optional<uid_t> uid;
    };
    const Case cases[] = {
        { 27018, 1000 }, // the established connection and the other address are ignored
        { 27019, 42 }, // listening on every address
        { 27017, std::nullopt }, // nothing listens there
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.port);
        EXPECT_EQ (ListeningSocketOwner::parseListenerUid (table, c.port), c.uid);
    }

    // In the IPv6 table each group of four bytes is reversed, so the last group 01000000 makes
    // this address ::1.
    const std::string table6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:698A 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000   77        0 9 1 0\n";
    EXPECT_EQ (ListeningSocketOwner::parseListenerUid (table6, 27018), std::optional<uid_t> (77));
    EXPECT_FALSE (ListeningSocketOwner::parseListenerUid ("", 27018).has_value());
}

TEST (ListeningSocketOwner, FindsOurOwnListeningSocket)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    ASSERT_GE (fd, 0);
    // The port stays 0, so the kernel picks a free one at bind and getsockname reads it back; a
    // fixed port could clash with another program.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    socklen_t length = sizeof (address);
    ASSERT_EQ (::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length), 0);
    const int port = ntohs (address.sin_port);

    // A bound socket enters the listening state only with listen, so there is no owner to report
    // yet.
    EXPECT_FALSE (ListeningSocketOwner::findListenerUid (port).has_value()) << "bound but not listening";
    ASSERT_EQ (::listen (fd, 1), 0);
    EXPECT_EQ (ListeningSocketOwner::findListenerUid (port), std::optional<uid_t> (::getuid()));
    EXPECT_TRUE (ListeningSocketOwner::isOwnedByCurrentUser (port));

    ::close (fd);
    EXPECT_FALSE (ListeningSocketOwner::findListenerUid (port).has_value());
    EXPECT_FALSE (ListeningSocketOwner::isOwnedByCurrentUser (port));
    // Port 0 stands for "any port" in bind and is no port to look up.
    EXPECT_FALSE (ListeningSocketOwner::findListenerUid (0).has_value());
}
