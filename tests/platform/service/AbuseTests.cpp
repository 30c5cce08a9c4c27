// The service under a careless or hostile client: byte ranges, slow
// connections, oversized headers and bodies however they are sent, the
// request log, failed writes, sign-in attempts and access to leaving.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace service::test;
using service::Json;

namespace
{
// The condition is tested before the clock, so it runs at least once even with a limit of 0. The
// steady clock keeps the limit right when the system time is changed.
bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

int portOf (const std::string& url) { return std::stoi (url.substr (url.rfind (':') + 1)); }

// The line reads like "VmRSS:   12345 kB"; stol skips the blanks after the six letters of the
// label and stops before the unit. -1 means the process is gone or has no such line.
long residentKiB (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (in, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

// A missing file gives -1, which keeps it apart from an empty one with 0; the journal tests rely
// on that.
long long fileSize (const std::string& path)
{
    struct stat st
    {
    };
    return stat (path.c_str(), &st) == 0 ? static_cast<long long> (st.st_size) : -1;
}

// Checks the HTTP status and the service's own code in the JSON body, so a bare error page does
// not pass. A failed ASSERT leaves only this helper; the calling test goes on.
void expectError (const HttpReply& reply, long status, int code)
{
    EXPECT_EQ (reply.status, status) << reply.error << reply.body.substr (0, 200);
    const auto j = reply.json();
    ASSERT_TRUE (j.is_object()) << reply.body.substr (0, 200);
    EXPECT_EQ (j.value ("status", ""), "error");
    EXPECT_EQ (j.value ("code", 0), code);
}

std::string gzipped (const std::string& text)
{
    z_stream z {};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own format.
    deflateInit2 (&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can write
    // everything and no loop is needed. The buffer is cut to the bytes really written afterwards.
    std::string out (deflateBound (&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (text.data()));
    z.avail_in = static_cast<uInt> (text.size());
    z.next_out = reinterpret_cast<Bytef*> (out.data());
    z.avail_out = static_cast<uInt> (out.size());
    deflate (&z, Z_FINISH);
    out.resize (z.total_out);
    deflateEnd (&z);
    return out;
}

// Connections that send a byte now and then and never finish anything.
class Tricklers
{
public:
    // All connections are made here before the thread starts. One that fails is closed and left
    // out, so callers compare connected() with the count they asked for.
    Tricklers (int port, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const int s = socket (AF_INET, SOCK_STREAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons (static_cast<uint16_t> (port));
            a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            if (connect (s, reinterpret_cast<sockaddr*> (&a), sizeof a) == 0)
                sockets.push_back (s);
            else
                close (s);
        }
        // The start of a TLS handshake record, then one byte at a time.
        thread = std::thread (
            [this]
            {
            // The length 6 is given because the text holds a zero byte, at which a plain C string
            // would end. The 606 bytes go out about 200 ms apart, some two minutes in all, far
            // beyond the waits in the test.
            const std::string record = std::string ("\x16\x03\x01\x02\x00\x01", 6) + std::string (600, 'a');
            for (size_t at = 0; at < record.size() && ! stopping; ++at)
            {
                // MSG_NOSIGNAL turns a send to a closed connection into an error instead of a
                // SIGPIPE that would end the test program; MSG_DONTWAIT keeps one full socket from
                // holding up the rest.
                for (int s : sockets)
                    send (s, &record[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                // Ten short sleeps instead of one of 200 ms, so the destructor waits only about 20
                // ms for the thread to notice the stop.
                for (int i = 0; i < 10 && ! stopping; ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
            finished = true;
        });
    }

    ~Tricklers()
    {
        // The order matters: stop, join, then close. Closing first would let the thread send to
        // descriptor numbers that may already belong to something else.
        stopping = true;
        thread.join();
        for (int s : sockets)
            close (s);
    }

    bool stillTrickling() const { return ! finished; }
    size_t connected() const { return sockets.size(); }

    // How many of the connections the service has closed.
    size_t closedByPeer() const
    {
        size_t closed = 0;
        for (int s : sockets)
        {
            pollfd p { s, POLLIN, 0 };
            char c;
            // A zero timeout makes poll a mere look. recv returns 0 when the peer has closed in
            // order, and MSG_PEEK leaves waiting bytes in place, so the count can be taken again
            // and again.
            if (poll (&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR) || recv (s, &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0))
                ++closed;
        }
        return closed;
    }

private:
    // Filled before the thread starts and left unchanged until it has been joined, so both threads
    // read it without a lock.
    std::vector<int> sockets;
    std::thread thread;
    // Written by one thread and read by the other, hence atomic: the destructor sets stopping, the
    // thread sets finished.
    std::atomic<bool> stopping { false }, finished { false };
};
} // namespace

TEST (Abuse, ServesAtMostOneByteRange)
{
    ServiceProcess service;
    const auto url = service.url ("/files/preview/snd-air-city-002.wav");
    const auto whole = HttpsClient::get (url);
    ASSERT_EQ (whole.status, 200);
    const auto size = whole.body.size();

    // Builds "bytes=0-,0-,0-" and so on, fifty times the whole file. Serving each range would turn
    // one small request into fifty copies.
    std::string overlapping = "bytes=";
    for (int i = 0; i < 50; ++i)
        overlapping += (i ? "," : "") + std::string ("0-");
    struct Case
    {
        std::string range;
        long status;
        size_t length;
    };
    // More than one range gets the whole file with 200. Both ends of a range count, so 0-9 is 10
    // bytes, and an end past the file is cut to its last byte but still answered with 206.
    const std::vector<Case> cases = {
        { overlapping, 200, size },
        { "bytes=0-9,20-29", 200, size },
        { "bytes=0-9", 206, 10 },
        { "bytes=5-1", 200, size }, // not a valid range: ignored
        { "bytes=0-" + std::to_string (size * 4), 206, size },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range.substr (0, 40));
        const auto reply = HttpsClient::get (url, { { "Range", c.range } });
        EXPECT_EQ (reply.status, c.status);
        EXPECT_EQ (reply.body.size(), c.length);
        EXPECT_LE (reply.body.size(), size);
    }
}

TEST (Abuse, SlowConnectionsHoldNoWorkerAndMeetTheirDeadline)
{
    ServiceProcess::Options o;
    o.extraArgs = { "--request-timeout-ms", "1500" };
    ServiceProcess service (o);
    Tricklers slow (portOf (service.baseUrl()), 60);
    // All 60 have to be open, or the test would put less load on the service than it claims.
    ASSERT_EQ (slow.connected(), 60u);

    // Served while every slow connection is still sending.
    const auto reply = HttpsClient::get (service.url ("/"));
    EXPECT_EQ (reply.status, 200) << reply.error;
    // Shows that the reply came during the trickle and not after the slow clients had run out of
    // bytes.
    EXPECT_TRUE (slow.stillTrickling());

    // The deadline covers the whole handshake, however steadily bytes arrive.
    EXPECT_TRUE (waitUntil ([&] { return slow.closedByPeer() == slow.connected(); })) << slow.closedByPeer() << " closed";
    // The senders still have bytes left, so the service ended the connections and not the clients.
    EXPECT_TRUE (slow.stillTrickling());
    EXPECT_EQ (HttpsClient::get (service.url ("/")).status, 200);
}

TEST (Abuse, BoundsHeaderSizeAndCount)
{
    ServiceProcess service;
    struct Case
    {
        const char* name;
        int count;
        size_t valueLength;
    };
    // The 300 short lines come to only about 6 KB, so the number of lines has to be bounded too.
    // The other two carry some 40,000 bytes each, once in a single line and once in 40 lines of
    // modest length.
    const Case cases[] = { { "many short lines", 300, 8 }, { "one huge line", 1, 40000 }, { "a large header section", 40, 1000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::map<std::string, std::string> headers;
        // The index keeps the names distinct; equal keys would collapse into one entry of the map.
        for (int i = 0; i < c.count; ++i)
            headers["X-Pad-" + std::to_string (i)] = std::string (c.valueLength, 'h');
        expectError (HttpsClient::get (service.url ("/"), headers), 431, 1);
    }
    // Ordinary requests are untouched.
    EXPECT_EQ (HttpsClient::get (service.url ("/"), { { "X-Pad", "h" } }).status, 200);
}

TEST (Abuse, BoundsTheBodyHoweverItIsSent)
{
    ServiceProcess service;
    // Valid JSON of a little over 3 MiB, so the size and not the syntax is the reason for a
    // refusal.
    const std::string big = "{\"pad\":\"" + std::string (3 * 1024 * 1024, 'x') + "\"}";
    // A chunked request does not announce its length, so the service has to count while it reads.
    const auto chunked =
        HttpsClient::request ("POST", service.url ("/v1/collection/tree"), big, { { "Content-Type", "application/json" }, { "Transfer-Encoding", "chunked" } });
    if (chunked.status != 0) // the service may also end the connection before the client has sent it all
        expectError (chunked, 413, 13);
    else
        EXPECT_NE (chunked.error, "");

    // A compressed body is refused, whatever it would inflate to.
    const auto gzip = HttpsClient::request ("POST", service.url ("/v3/collection/user"), gzipped ("{\"ApiKey\":\"k\",\"ClientId\":\"c\"}"),
                                            { { "Content-Type", "application/json" }, { "Content-Encoding", "gzip" } });
    // The body is tiny even when inflated, so 415 answers the encoding and not the size.
    expectError (gzip, 415, 1);
    EXPECT_EQ (HttpsClient::get (service.url ("/")).status, 200);
}

TEST (Abuse, RequestLogKeepsNoLargeBodies)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's quarantine and shadow memory make resident memory no measure of what the service keeps";
#endif
    // About 1900 KiB is still accepted as a body: the answer is 401 for the unknown key and not
    // 413. The request is therefore read in full and reaches the log.
    const std::string body = Json ({ { "ApiKey", "nobody" }, { "ClientId", "nobody" }, { "pad", std::string (1900 * 1024, 'p') } }).dump();
    for (bool hooks : { false, true })
    {
        SCOPED_TRACE (hooks ? "with test hooks" : "without test hooks");
        ServiceProcess::Options o;
        o.testHooks = hooks;
        ServiceProcess service (o);
        // One request goes ahead of the measurement, so that buffers the service sets up once are
        // not counted as growth.
        EXPECT_EQ (HttpsClient::post (service.url ("/v3/collection/user"), body).status, 401);
        const auto before = residentKiB (service.pid());
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ (HttpsClient::post (service.url ("/v3/collection/user"), body).status, 401);
        // Forty kept bodies would add about 40 * 1900 = 76000 KiB; the bound is 30720 KiB, which
        // leaves room for ordinary allocator growth but not for the bodies.
        EXPECT_LT (residentKiB (service.pid()) - before, 30 * 1024);
        if (hooks)
        {
            const auto log = HttpsClient::get (service.url ("/test/requests")).json();
            ASSERT_TRUE (log.is_object());
            // With the hooks on, the log can be read back: the entry holds a note of the size in
            // place of the body.
            EXPECT_EQ (log["requests"].back()["body"], "<" + std::to_string (body.size()) + " bytes, not kept>");
        }
    }
}

TEST (Abuse, FailedWritesChangeNothing)
{
    ServiceProcess service;
    SignedIn ada (service, "ada");
    SignedIn bram (service, "bram");
    // What both users see, without the addresses (the port changes with a restart).
    auto fingerprint = [&]
    {
        // Both users are asked because a share, an owner change or an unsubscribe may show on one
        // side only.
        auto text = ada.post ("/v3/collection/user").body + bram.post ("/v3/collection/user").body;
        for (auto at = text.find (service.baseUrl()); at != std::string::npos; at = text.find (service.baseUrl()))
            text.erase (at, service.baseUrl().size());
        return text;
    };
    // Only the soft limit moves, so that it can be lifted again.
    auto limitFileSize = [&] (rlim_t limit)
    {
        // With a limit of 1 byte the service's files cannot grow. Linux also sends SIGXFSZ on such
        // a write, which ends a process by default, so a reply of 500 shows too that the service
        // outlives the signal.
        const rlimit l { limit, RLIM_INFINITY };
        ASSERT_EQ (prlimit (service.pid(), RLIMIT_FSIZE, &l, nullptr), 0);
    };
    struct Case
    {
        const char* name;
        std::function<HttpReply()> call;
    };
    const Json sound = { { "action", "edit" }, { "soundId", "snd-air-city-030" }, { "libraryId", "lib-air" }, { "collectionId", "lib-air-city" } };
    const std::vector<Case> cases = {
        { "manage an existing collection", [&] { return ada.post ("/v1/collection/manage", { { "CollectionId", "col-ada-favourites" }, { "Name", "Renamed" } }); } },
        { "manage a new collection", [&] { return ada.post ("/v1/collection/manage", { { "CollectionId", "col-new" }, { "Name", "New" } }); } },
        { "members", [&] { return ada.post ("/v1/collection/members", { { "CollectionId", "col-ada-favourites" }, { "Members", Json::array ({ sound }) } }); } },
        { "share", [&] { return ada.post ("/v1/collection/share", { { "collectionId", "col-ada-favourites" }, { "readers", Json::array ({ "user-cleo" }) } }); } },
        { "delete", [&] { return ada.post ("/v1/collection/delete", { { "CollectionId", "col-ada-favourites" } }); } },
        { "owner change", [&] { return ada.post ("/v1/collection/highlander", { { "CollectionId", "col-ada-favourites" }, { "Owner", "user-bram" } }); } },
        { "unsubscribe", [&] { return bram.post ("/v1/collection/unsubscribe", { { "CollectionId", "col-ada-project" } }); } },
        { "tree",
          [&] {
        return ada.post ("/v1/collection/tree",
                         { { "id", "mongoRootCollection" },
                           { "Tree", Json::array ({ { { "id", "col-ada-favourites" }, { "nodes", Json::array ({ { { "id", "col-ada-project" } } }) } } }) } });
    } },
    };
    // Taken once for all cases: each must leave this state as it was, so no case depends on the
    // ones before it.
    const auto before = fingerprint();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        limitFileSize (1);
        const auto reply = c.call();
        // Lifted before the checks, so the fingerprint is read from a service that can write again
        // and a failed check does not leave the limit on.
        limitFileSize (RLIM_INFINITY);
        EXPECT_EQ (reply.status, 500) << reply.error << reply.body;
        EXPECT_EQ (fingerprint(), before);
    }

    // A sign-in whose key cannot be stored hands out nothing and keeps its token.
    const auto attempt = SignedIn::newAttemptId();
    const auto token = SignedIn::callbackToken (service, attempt, "cleo");
    const Json identify = { { "ApiKey", token }, { "ClientId", attempt } };
    limitFileSize (1);
    EXPECT_EQ (HttpsClient::postJson (service.url ("/v2/authorize/identify"), identify).status, 500);
    limitFileSize (RLIM_INFINITY);
    // The same token is sent again; it works only if the failed attempt did not use it up.
    EXPECT_EQ (HttpsClient::postJson (service.url ("/v2/authorize/identify"), identify).status, 200);

    // What is on disk is what was answered.
    ASSERT_EQ (service.stop(), 0);
    service.start();
    EXPECT_EQ (fingerprint(), before);
}

TEST (Abuse, ChangesAreWrittenIncrementally)
{
    ServiceProcess service;
    SignedIn ada (service, "ada");
    const auto snapshot = service.dataFolder() + "/state.json";
    struct stat st
    {
    };
    ASSERT_EQ (stat (snapshot.c_str(), &st), 0);
    // A snapshot written to a new file and renamed into place gets another inode, so an equal
    // inode afterwards means that it was not replaced.
    const auto inode = st.st_ino;
    const auto journal = service.dataFolder() + "/state.journal";
    // Without a journal fileSize gives -1, which would make the growth one byte too large; it
    // counts as 0 here.
    const auto journalBefore = std::max (0LL, fileSize (journal));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ (ada.post ("/v1/collection/manage", { { "CollectionId", "col-inc-" + std::to_string (i) }, { "Name", "Inc" } }).status, 200);
    // The snapshot was not rewritten; each change took about one record.
    ASSERT_EQ (stat (snapshot.c_str(), &st), 0);
    EXPECT_EQ (st.st_ino, inode);
    // The two bounds stand for 100 to 1000 bytes per change on average, far less than a full copy
    // of the state for each.
    EXPECT_GT (fileSize (journal) - journalBefore, 20 * 100);
    EXPECT_LT (fileSize (journal) - journalBefore, 20 * 1000);
}

TEST (Abuse, SignInAttemptsExpireAndTheOldestMakeRoom)
{
    ServiceProcess service;
    // One handle serves all requests because libcurl keeps its connection open; a TLS handshake
    // for each of the 10,002 would make the test very slow.
    CURL* curl = curl_easy_init();
    std::string sink;
    auto open = [&] (const std::string& attempt)
    {
        // libcurl copies string options, so the temporary URL may go at the end of this line.
        curl_easy_setopt (curl, CURLOPT_URL, service.url ("/v2/authorize/authenticate-url/" + attempt).c_str());
        curl_easy_setopt (curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Returning the full size tells libcurl that the data was taken, so the body is simply
        // dropped. The plus turns the lambda into a plain function pointer, which a variadic call
        // needs.
        curl_easy_setopt (
            curl, CURLOPT_WRITEFUNCTION, +[] (char*, size_t s, size_t n, void*) { return s * n; });
        long status = 0;
        if (curl_easy_perform (curl) == CURLE_OK)
            curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
        return status;
    };
    // Older attempts with larger ids, then a real one with the smallest id.
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (open ("z-" + std::to_string (i)), 200);
    ASSERT_EQ (open ("a-real"), 200);
    ASSERT_EQ (open ("z-more"), 200);
    curl_easy_cleanup (curl);
    (void) sink;
    // "a-real" sorts before every "z-" id but is the second newest. Making room in the order of
    // the ids would have dropped it; by age "z-0" goes first.
    EXPECT_EQ (HttpsClient::get (service.url ("/signin?attempt=a-real")).status, 200);
    EXPECT_EQ (HttpsClient::get (service.url ("/signin?attempt=z-0")).status, 404);

    ServiceProcess::Options o;
    o.extraArgs = { "--attempt-ttl-ms", "1000" };
    ServiceProcess shortLived (o);
    const auto attempt = SignedIn::newAttemptId();
    ASSERT_EQ (HttpsClient::get (shortLived.url ("/v2/authorize/authenticate-url/" + attempt)).status, 200);
    // Every poll opens the sign-in page, about 20 ms apart. If a visit renewed the attempt, its
    // 1000 ms would never run out and this wait would fail.
    EXPECT_TRUE (waitUntil ([&] { return HttpsClient::get (shortLived.url ("/signin?attempt=" + attempt)).status == 404; }));
    // The direct sign-in has to respect the expiry as well, not just the page.
    EXPECT_EQ (HttpsClient::get (shortLived.url ("/signin?attempt=" + attempt + "&auto=ada")).status, 404);
}

TEST (Abuse, LeavingNeedsAccess)
{
    ServiceProcess service;
    SignedIn cleo (service, "cleo");
    const auto journal = service.dataFolder() + "/state.journal";
    const auto before = fileSize (journal);
    expectError (cleo.post ("/v1/collection/unsubscribe", { { "CollectionId", "col-ada-project" } }), 403, 8);
    // An unchanged size shows that the refusal was not recorded; a journal that does not exist yet
    // gives -1 both times.
    EXPECT_EQ (fileSize (journal), before);
    SignedIn bram (service, "bram");
    // The same request works for a user who has access, so the 403 above was about cleo and not
    // about the collection.
    EXPECT_EQ (bram.post ("/v1/collection/unsubscribe", { { "CollectionId", "col-ada-project" } }).status, 200);
}

TEST (Abuse, TheJournalFoldsIntoTheSnapshotAndSurvivesACrash)
{
    ServiceProcess service;
    SignedIn ada (service, "ada");
    const auto folder = service.dataFolder();
    // 300 descriptions of 4000 bytes make 1,200,000 bytes, more than the 1,048,576 that the
    // journal is measured against below.
    const std::string description (4000, 'd');
    auto count = [&]
    {
        const auto text = ada.post ("/v3/collection/user").body;
        size_t n = 0;
        // The opening quote limits the hits to values that begin with the prefix, and the search
        // goes on one character later so that the same hit is not found twice.
        for (auto at = text.find ("\"col-fold-"); at != std::string::npos; at = text.find ("\"col-fold-", at + 1))
            ++n;
        return n / 3; // id, userLibId and collectionId
    };
    // More than a megabyte of changes: the journal is folded in on the way.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (ada.post ("/v1/collection/manage", { { "CollectionId", "col-fold-" + std::to_string (i) }, { "Name", "F" }, { "Description", description } })
                       .status,
                   200);
    // All the changes together exceed this bound, so the journal can only be below it if it was
    // emptied on the way.
    EXPECT_LT (fileSize (folder + "/state.journal"), 1 << 20);
    // 800,000 bytes are the text of 200 descriptions, so most of the collections must have reached
    // the snapshot already.
    EXPECT_GT (fileSize (folder + "/state.json"), 200 * 4000); // folded in at least once
    EXPECT_EQ (count(), 300u);

    // A journal set aside when a crash came before its snapshot was written
    // is read on the next start, before the current one.
    ASSERT_EQ (ada.post ("/v1/collection/manage", { { "CollectionId", "col-fold-aside" }, { "Name", "F" } }).status, 200);
    // The service has to be down before the rename; a running one could still write to the journal
    // or hold it open.
    ASSERT_EQ (service.stop(), 0);
    ASSERT_EQ (std::rename ((folder + "/state.journal").c_str(), (folder + "/state.journal.old").c_str()), 0);
    service.start();
    // The collection added last makes 301. It would be missing if the journal that was set aside
    // had been ignored.
    EXPECT_EQ (count(), 301u);
    // -1 means that the file is gone: after its changes are taken over it must not stay to be read
    // again on a later start.
    EXPECT_EQ (fileSize (folder + "/state.journal.old"), -1);
}
