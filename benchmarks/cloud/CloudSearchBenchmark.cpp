// Cloud search against the service stand-in on loopback: the time from
// asking for a first page to its callback, for 100 searches in a row, and
// how long the message thread waits while 16 requests run at once.
//
//   orvanta_bench_CloudSearchBenchmark [--benchmark_...]
// needs orvanta-service built beside the benchmark (or ORVANTA_SERVICE_EXE).

#include "cloud/api/QfnApiClient.h"
#include "search/SearchTextParser.h"
#include "tests/cloud/ServiceStandIn.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
orvanta::cloudtest::ServiceStandIn* service = nullptr;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The condition is tested before each slice, not during one, so a measured wait can include up to
// about 1 ms after the callback ran.
void pumpUntil (const std::function<bool()>& done, double timeoutMs)
{
    const auto end = nowMs() + timeoutMs;
    while (! done() && nowMs() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// Nearest rank on a sorted copy, so the caller's values keep their order. With 100 values and p =
// 0.95 the index is 0.95 * 99 + 0.5 = 94.55, cut to 94: the 95th smallest. No values give 0.
double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[(size_t) juce::jlimit (0, (int) values.size() - 1, (int) (p * (double) (values.size() - 1) + 0.5))];
}

// Both benchmarks pick from this list with % 6, so that number must follow the number of entries.
const char* const queries[] = { "", "door", "steps", "(rain, wind)", "-city", "metal*" };

// One first page of 50 per iteration; 100 searches in a row.
void firstPage (benchmark::State& state)
{
    QfnApiClient client (service->baseUrl());
    const auto url = service->url ("/v2/orvanta/search/lib-foley");
    std::vector<double> times;
    int i = 0;

    for (auto _ : state)
    {
        // Parsed before the clock starts, so the time covers the request alone. Over 100
        // iterations the first four queries run 17 times and the last two 16 times.
        const auto query = parseSearchText (SearchQuery(), queries[i++ % 6]);
        bool done = false;
        int sounds = 0;
        const auto start = nowMs();
        client.search ("lib-foley", url, query, 50,
                       QfnApiClient::SearchCallback (
                           [&] (QfnApiClient::ResponseStatus, juce::Array<VeskSound> page, juce::String)
                           {
            sounds = page.size();
            done = true;
                       }),
                       {});
        pumpUntil ([&] { return done; }, 10000);
        const auto elapsed = nowMs() - start;
        times.push_back (elapsed);
        // The library takes seconds: 12 ms is passed as 0.012.
        state.SetIterationTime (elapsed / 1000.0);
        benchmark::DoNotOptimize (sounds);
    }

    state.counters["median_ms"] = percentile (times, 0.5);
    state.counters["p95_ms"] = percentile (times, 0.95);
    state.counters["max_ms"] = percentile (times, 1.0);
}

// 16 searches at once; meanwhile the message thread answers a ping posted
// every millisecond. Reports how late the pings ran: a reply callback that
// waited on anything would hold them up.
void sixteenParallel (benchmark::State& state)
{
    QfnApiClient client (service->baseUrl());
    const auto url = service->url ("/v2/orvanta/search");
    // Both lists gather values over all iterations; they live outside the loop because a ping may
    // still be queued when its batch ends.
    std::vector<double> pingDelays, batchTimes;

    for (auto _ : state)
    {
        int done = 0;
        // Here the clock starts before the queries are parsed, so a batch time includes parsing
        // and sending all 16.
        const auto start = nowMs();
        for (int i = 0; i < 16; ++i)
            client.search ("all", url, parseSearchText (SearchQuery(), queries[i % 6]), 50,
                           QfnApiClient::SearchCallback (
                               [&] (QfnApiClient::ResponseStatus, juce::Array<VeskSound> page, juce::String)
                               {
                benchmark::DoNotOptimize (page.size());
                ++done;
                           }),
                           {});

        auto lastPing = nowMs();
        while (done < 16 && nowMs() - start < 20000)
        {
            // At most one ping per pass: after a stall of 30 ms the next pass posts one, not
            // thirty. The stall shows in the delay of a ping that was already queued.
            if (nowMs() - lastPing >= 1.0)
            {
                const auto posted = nowMs();
                lastPing = posted;
                // The posting time is copied, as the local is gone by the time the ping runs; the
                // list is taken by reference and has to outlive every queued ping.
                juce::MessageManager::callAsync ([&pingDelays, posted] { pingDelays.push_back (nowMs() - posted); });
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        const auto elapsed = nowMs() - start;
        batchTimes.push_back (elapsed);
        state.SetIterationTime (elapsed / 1000.0);
    }
    // Lets pings left over from the last batch run while their list still exists, and so be
    // counted below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    state.counters["ping_median_ms"] = percentile (pingDelays, 0.5);
    state.counters["ping_p99_ms"] = percentile (pingDelays, 0.99);
    state.counters["ping_max_ms"] = percentile (pingDelays, 1.0);
    state.counters["pings"] = (double) pingDelays.size();
    state.counters["all16_median_ms"] = percentile (batchTimes, 0.5);
}
} // namespace

BENCHMARK (firstPage)->Iterations (100)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (sixteenParallel)->Iterations (20)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Keep the application's data (options, logs, caches) away from the real home folder.
    const auto home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvanta-cloud-bench-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    for (auto var : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        ::setenv (var, home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        // Declared after the JUCE initialiser and so destroyed before it; the inner scope ends
        // both before the folder is deleted.
        orvanta::cloudtest::ServiceStandIn standIn;
        if (! standIn.isRunning())
        {
            std::fprintf (stderr, "%s\n", standIn.getError().toRawUTF8());
            result = 1;
        }
        else
        {
            service = &standIn;
            standIn.signIn ("ada");
            benchmark::Initialize (&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            service = nullptr;
        }
        juce::DeletedAtShutdown::deleteAll();
    }
    home.deleteRecursively();
    return result;
}
