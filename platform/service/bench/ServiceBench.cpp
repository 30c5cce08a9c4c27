// Requests per second of a running service under many parallel clients.
//
//   orvanta_service_bench <https base url> [clients=200] [seconds=10] [reuse|fresh]
//
// Certificates are verified against the local authority (ca.crt in
// ORVANTA_SERVICE_CA_DIR or /var/lib/orvanta-service-ca).
//
// Each client signs in once, then loops over a mix of the calls the
// application makes most (the probe, a catalogue search, the user's
// collections and a preview range) until the time is up. "reuse" keeps each
// client's connection alive as the application does; "fresh" opens a new
// TLS connection for every request. Prints the rate and the latency
// percentiles. Loopback only; the run ends by itself.

#include "Json.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using service::Json;
using Clock = std::chrono::steady_clock;
// Shared by all client threads without a lock: main() may change it before starting them, and
// afterwards it is only read.
std::string authority = "/var/lib/orvanta-service-ca/ca.crt";

// Callback for both bodies and headers; user must point to a std::string. Returning a number other
// than the bytes received would make libcurl abort the transfer.
size_t collect (char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*> (user)->append (data, size * count);
    return size * count;
}

// Owns one curl handle and is used by one thread, because an easy handle must not be used by two
// threads at once. Its connections live as long as the handle.
struct Client
{
    CURL* curl = curl_easy_init();
    bool fresh = false;
    ~Client() { curl_easy_cleanup (curl); }

    // Sends a POST when body is given, otherwise a GET. Returns the HTTP status, or 0 when the
    // transfer itself failed, so callers that compare with 200 treat both kinds of failure alike.
    long request (const std::string& url, const std::string* body, std::string& out, const char* range = nullptr)
    {
        out.clear();
        // Clears the options of the previous call, so an old range or body cannot carry over, but
        // keeps open connections, which "reuse" depends on.
        curl_easy_reset (curl);
        curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt (curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Verified against the local authority alone: reading the whole
        // system bundle for every new connection would measure the client.
        curl_easy_setopt (curl, CURLOPT_CAINFO, authority.c_str());
        // Keeps libcurl from using signals for timeouts, which does not work in a program with
        // many threads.
        curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt (curl, CURLOPT_FORBID_REUSE, fresh ? 1L : 0L);
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt (curl, CURLOPT_WRITEDATA, &out);
        curl_slist* headers = nullptr;
        if (body != nullptr)
        {
            headers = curl_slist_append (headers, "Content-Type: application/json");
            // Replaces the form content type libcurl would send by default. Neither the header
            // list nor the body is copied, so both must last until the transfer is over.
            curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body->c_str());
        }
        if (range != nullptr)
            curl_easy_setopt (curl, CURLOPT_RANGE, range);
        long status = 0;
        if (curl_easy_perform (curl) == CURLE_OK)
            curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all (headers);
        return status;
    }
};

// Fetches a sign-in address, opens it to obtain a short token, then trades the token for the API
// key that later calls send. The same attempt string is used in the first address and as ClientId
// in both sets of credentials.
bool signIn (Client& c, const std::string& base, const std::string& attempt, Json& credentials)
{
    std::string out;
    if (c.request (base + "/v2/authorize/authenticate-url/" + attempt, nullptr, out) != 200)
        return false;
    // The automatic sign-in answers with the callback in its Location header.
    std::string headers;
    // Works on the handle directly because request() does not gather response headers. Redirects
    // are not followed by default, so the Location header of this answer can be read.
    curl_easy_reset (c.curl);
    curl_easy_setopt (c.curl, CURLOPT_URL, (out + "&auto=ada").c_str());
    curl_easy_setopt (c.curl, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt (c.curl, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt (c.curl, CURLOPT_WRITEFUNCTION, collect);
    std::string sink;
    curl_easy_setopt (c.curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt (c.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (c.curl, CURLOPT_CAINFO, authority.c_str());
    if (curl_easy_perform (c.curl) != CURLE_OK)
        return false;
    const auto at = headers.find ("auth/");
    if (at == std::string::npos)
        return false;
    // Skips the 5 characters of "auth/" and stops at the line end. With "auth/" at 20 and the line
    // end at 28, the length is 28 - 20 - 5 = 3.
    const auto token = headers.substr (at + 5, headers.find_first_of ("\r\n", at) - at - 5);
    const auto body = Json ({ { "ApiKey", token }, { "ClientId", attempt } }).dump();
    if (c.request (base + "/v2/authorize/identify", &body, out) != 200)
        return false;
    credentials = { { "ApiKey", Json::parse (out)["apiKey"] }, { "ClientId", attempt } };
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <https base url> [clients] [seconds] [reuse|fresh]\n", argv[0]);
        return 2;
    }
    const std::string base = argv[1];
    // Text that is not a number becomes 0 through atoi and is raised to 1; the seconds are also
    // held to at most 120.
    const int clients = argc > 2 ? std::max (1, std::atoi (argv[2])) : 200;
    const int seconds = argc > 3 ? std::clamp (std::atoi (argv[3]), 1, 120) : 10;
    const bool fresh = argc > 4 && std::string (argv[4]) == "fresh";
    if (const char* folder = std::getenv ("ORVANTA_SERVICE_CA_DIR"))
        authority = std::string (folder) + "/ca.crt";
    // Done before the threads exist, as global setup must not run alongside other libcurl use.
    curl_global_init (CURL_GLOBAL_DEFAULT);

    std::atomic<long> done { 0 }, failed { 0 };
    std::mutex latencyLock;
    std::vector<double> latencies;
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    // A plain variable, yet readable by the threads: it is written before go is set, and they read
    // it after seeing go as true.
    Clock::time_point end;

    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back (
            [&, i]
            {
            Client c;
            Json credentials;
            // The index separates the clients of one run, and the random part makes a clash with
            // another run's attempts unlikely.
            const bool signedIn = signIn (c, base, "bench-" + std::to_string (i) + "-" + std::to_string (std::random_device {}()), credentials);
            c.fresh = fresh;
            // Counted even when the sign-in failed; otherwise main() would wait for this client
            // forever.
            ++ready;
            while (! go)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            if (! signedIn)
            {
                ++failed;
                return;
            }
            auto search = credentials;
            search["Query"] = "rain";
            search["PageSize"] = 20;
            // Both bodies are built once before the loop, so making JSON is not part of the
            // measured time.
            const auto searchBody = search.dump();
            const auto userBody = credentials.dump();
            std::vector<double> mine;
            std::string out;
            // The time is checked between requests only. One begun just before the end still runs
            // to completion, up to its 30 second limit.
            for (long n = 0; Clock::now() < end; ++n)
            {
                const auto start = Clock::now();
                long status = 0;
                switch (n % 4)
                {
                    case 0:
                        status = c.request (base + "/", nullptr, out);
                        break;
                    case 1:
                        status = c.request (base + "/v2/orvanta/search/lib-air", &searchBody, out);
                        break;
                    case 2:
                        status = c.request (base + "/v3/collection/user", &userBody, out);
                        break;
                    default:
                        // Reached when n is 3, 7, 11 and so on. 1 + n % 9 stays within 1 to 9, so
                        // n = 3 asks for 004 and n = 7 for 008. The range covers the first 65536
                        // bytes and is normally answered with 206.
                        status = c.request (base + "/files/preview/snd-air-city-00" + std::to_string (1 + n % 9) + ".wav", nullptr, out, "0-65535");
                }
                // Kept in the thread's own list, so timing takes no lock. Failed requests are
                // included in the latencies.
                mine.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
                if (status == 200 || status == 206)
                    ++done;
                else
                    ++failed;
            }
            // Taken once per client after its loop, so waiting for the lock does not disturb its
            // own measurements.
            std::lock_guard<std::mutex> g (latencyLock);
            latencies.insert (latencies.end(), mine.begin(), mine.end());
        });
    // All clients finish signing in before the clock starts, which keeps that work out of the
    // rate.
    while (ready < clients)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const auto start = Clock::now();
    end = start + std::chrono::seconds (seconds);
    go = true;
    for (auto& t : threads)
        t.join();
    // Measured after the joins, so it includes requests that ran past the end. The rate divides by
    // this time, not by the requested seconds.
    const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    std::sort (latencies.begin(), latencies.end());
    // Picks the sample at position p * size of the sorted list: with 200 samples, 0.50 gives index
    // 100. The cap keeps the index inside the list, and an empty list gives 0.
    auto pct = [&] (double p)
    { return latencies.empty() ? 0.0 : latencies[std::min (latencies.size() - 1, static_cast<size_t> (p * static_cast<double> (latencies.size())))]; };
    std::printf ("clients %d, %s connections, %.1f s: %ld ok, %ld failed, %.0f requests/s, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", clients,
                 fresh ? "fresh" : "kept-alive", elapsed, done.load(), failed.load(), static_cast<double> (done.load()) / elapsed, pct (0.50), pct (0.99),
                 latencies.empty() ? 0.0 : latencies.back());
    curl_global_cleanup();
    // A single failed request or sign-in is enough for exit code 1, so a script can tell an
    // entirely successful run.
    return failed > 0 ? 1 : 0;
}
