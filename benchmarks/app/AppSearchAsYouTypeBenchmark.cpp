// Search as you type over a library of 200,000 local sounds, on the regex
// path (plain words): the real application, in this process, signed in
// offline as a returning user, with its own database server, under a
// virtual display. Each character goes through the window's peer into the
// search box as a user's key press does; the box searches on Return, so
// after every character Return is pressed as well, and the time from that
// key press to the first block of the new search in the results table is
// taken, as is the time the character itself costs. The same search sent
// straight to the server (the filter, sort, limit and batch size the
// application sends) gives the server's share.
//
// Run under a display (xvfb-run -a -s "-screen 0 1920x1080x24"):
//   orvanta_bench_AppSearchAsYouTypeBenchmark [--sounds=N] [--rounds=N] [--text=WORDS] [--no-autocomplete]
// (--no-autocomplete: the option "AutocompleteEnabled" off, so that no word
// lookup runs on the server beside the searches)

#include "../TemporaryHome.h"
#include "ReturningUserHome.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/VeskApplication.h"
#include "app/VeskComponent.h"
#include "database/driver/Client.h"
#include "database/driver/DriverInstance.h"
#include "database/driver/FindOptions.h"
#include "database/store/FindSoundsAsyncJob.h"
#include "database/store/VeskDatabase.h"
#include "search/SearchTextParser.h"
#include "search/VeskSearchListener.h"
#include "search/VeskSearchManager.h"
#include "ui/search/SearchField.h"

#include <cstdio>

#include <X11/Xlib.h>
#undef KeyPress // the X event name; juce::KeyPress is meant below

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

// Outside a stand-alone application JUCE installs no X error handler; an
// atom the virtual display lacks must not end the run.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (Clock::now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

// Listens after the results table (listeners are told in the order they
// were added): notes when the first block of a search other than the one
// given reaches the listeners.
class FirstBlockWatch : public VeskSearchListener
{
public:
    void expectNewSearchAfter (const juce::String& requestHash)
    {
        previous = requestHash;
        arrived = false;
    }

    void resultsReceived (juce::Array<VeskSound> block, VeskSearchManager& manager) override
    {
        if (arrived || manager.getRequestHash() == previous)
            return;
        arrived = true;
        at = Clock::now();
        size = block.size();
    }

    juce::String previous;
    bool arrived = false;
    Clock::time_point at;
    int size = 0;
};

// Lies over the results table and paints nothing: whenever a part of the
// table under it is painted, it is painted too, so its paint calls tell when
// a block's rows have reached the window's image.
class PaintProbe : public juce::Component
{
public:
    PaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }
    void paint (juce::Graphics&) override
    {
        ++paints;
        at = Clock::now();
    }
    int paints = 0;
    Clock::time_point at;
};

struct Keystroke
{
    juce::String text;
    double keyMs = 0, returnToBlockMs = 0, returnToPaintMs = 0;
    int results = 0;
};

// The search the application sends for a text, straight to the server:
// until the first 50 documents are in.
double serverOnlyFirstBlock (VeskComponent& component, driver::Client& client, const juce::String& text)
{
    auto& database = component.getDatabase();
    auto query = parseSearchText (component.getSearchManager().getQuery(), text);
    query.removeFiltersOfKind (SearchFilter::transaction);
    const auto filter = database.buildSearchDocument (query);

    driver::FindOptions options;
    options.setLimit (FindSoundsAsyncJob::maximumResults).setBatchSize (VeskSearchManager::blockSize);
    if (query.sort.field.isNotEmpty())
        options.setSort (driver::DocumentBuilder().appendInt32 (query.sort.field.toStdString(), query.sort.ascending ? 1 : -1).build());

    auto sounds = client.database (database.getDatabaseName().toStdString()).collection ("sounds");
    const auto start = Clock::now();
    auto cursor = sounds.find (filter, options);
    for (int n = 0; n < VeskSearchManager::blockSize && cursor.next().has_value(); ++n)
    {
    }
    return msSince (start);
}

void printSpread (const char* what, const std::vector<double>& values)
{
    const auto s = benchmarks::Spread::of (values);
    std::printf ("%-40s median %7.1f ms   p95 %7.1f ms   min %7.1f   max %7.1f   (%zu keystrokes)\n", what, s.median,
                 benchmarks::Spread::percentile (values, 95), s.low, s.high, values.size());
}
} // namespace

int main (int argc, char** argv)
{
    int sounds = 200000, rounds = 3;
    bool autocomplete = true;
    juce::String text ("metal door");
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto value = arg.fromFirstOccurrenceOf ("=", false, false);
        if (arg.startsWith ("--sounds="))
            sounds = juce::jmax (0, value.getIntValue());
        else if (arg.startsWith ("--rounds="))
            rounds = juce::jmax (1, value.getIntValue());
        else if (arg.startsWith ("--text="))
            text = value;
        else if (arg == "--no-autocomplete")
            autocomplete = false;
    }

    const benchmarks::TemporaryHome home;
    if (! home.isValid())
        return 1;
    benchmarks::useRuntimeFolderBelow (home.getPath());
    if (! benchmarks::seedReturningUser (autocomplete ? std::vector<std::pair<juce::String, juce::String>>()
                                                      : std::vector<std::pair<juce::String, juce::String>> { { "AutocompleteEnabled", "0" } }))
        return 1;

    XSetErrorHandler (ignoreXError);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto app = std::make_unique<VeskApplication>();
        app->initialise ({});
        auto* component = dynamic_cast<VeskComponent*> (app->getWorkspace());
        const bool started =
            component != nullptr
            && pumpUntil ([component]
                          { return component->getStartupDependencies() == VeskComponent::allStartupDependencies && ! component->isStartupPending(); },
                          60000);
        auto* peer = app->getMainWindow() != nullptr ? app->getMainWindow()->getPeer() : nullptr;
        if (! started || peer == nullptr)
        {
            std::fprintf (stderr, "the application did not start up\n");
            result = 1;
        }
        else
        {
            auto& database = component->getDatabase();
            bool filled = true;
            try
            {
                driver::Client client ("mongodb://127.0.0.1:" + std::to_string (database.getServerProcess().getCurrentPort()));
                filled = sounds == 0
                         || benchmarks::insertGeneratedSounds (client.database (database.getDatabaseName().toStdString()).collection ("sounds"), sounds,
                                                               database.getSignedInUserId());
            }
            catch (const std::exception& e)
            {
                std::fprintf (stderr, "filling the library failed: %s\n", e.what());
                filled = false;
            }

            auto& manager = component->getSearchManager();
            auto& editor = component->getSearchField().getEditor();
            FirstBlockWatch watch;
            manager.addListener (&watch);
            PaintProbe probe;
            auto& table = component->getResultsPanel().getTable();
            component->addAndMakeVisible (probe);
            probe.setBounds (component->getLocalArea (&table, table.getLocalBounds()));

            std::printf ("search as you type \"%s\" over %d local sounds, %d rounds, autocomplete %s; load average before: %s\n", text.toRawUTF8(), sounds,
                         rounds, autocomplete ? "on" : "off", benchmarks::loadAverage().c_str());
            std::vector<Keystroke> typed;
            // The window takes the display's keyboard focus, as when the
            // user clicks into it.
            app->getMainWindow()->toFront (true);
            bool peerTakesKeys = pumpUntil ([peer] { return peer->isFocused(); }, 3000);
            for (int round = 0; filled && round < rounds && result == 0; ++round)
            {
                editor.setText ({}, true);
                for (int i = 0; i < text.length(); ++i)
                {
                    // The user clicks back into the box (Return moved the
                    // focus on) and goes on typing at its end.
                    pumpFor (100);
                    editor.grabKeyboardFocus();
                    editor.setCaretPosition (editor.getTotalNumChars());

                    Keystroke k;
                    const auto c = text[i];
                    const auto expected = editor.getText() + juce::String::charToString (c);
                    auto start = Clock::now();
                    if (peerTakesKeys)
                        peer->handleKeyPress (juce::KeyPress (c, {}, c));
                    if (! peerTakesKeys || editor.getText() != expected)
                    {
                        // The display gave the window no focus: the key goes
                        // to the box as its peer would pass it on.
                        if (peerTakesKeys)
                            editor.setText (expected.dropLastCharacters (1), true);
                        peerTakesKeys = false;
                        start = Clock::now();
                        editor.keyPressed (juce::KeyPress (c, {}, c));
                    }
                    k.keyMs = msSince (start);
                    k.text = editor.getText();

                    watch.expectNewSearchAfter (manager.getRequestHash());
                    start = Clock::now();
                    if (peerTakesKeys)
                        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
                    else
                        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                    if (! pumpUntil ([&watch] { return watch.arrived; }, 30000))
                    {
                        std::fprintf (stderr, "no first block for \"%s\"\n", k.text.toRawUTF8());
                        result = 1;
                        break;
                    }
                    k.returnToBlockMs = std::chrono::duration<double, std::milli> (watch.at - start).count();
                    k.results = watch.size;
                    // Then the first paint of the table after the block.
                    const int paintsBefore = probe.paints;
                    const auto blockAt = watch.at;
                    if (pumpUntil ([&] { return probe.paints > paintsBefore || (probe.paints > 0 && probe.at >= blockAt); }, 5000))
                        k.returnToPaintMs = std::chrono::duration<double, std::milli> (probe.at - start).count();
                    else
                        k.returnToPaintMs = msSince (start); // no paint: counted as the time waited
                    typed.push_back (k);
                }
            }
            manager.removeListener (&watch);
            component->removeChildComponent (&probe);

            if (! typed.empty())
            {
                std::printf ("keys %s through the window's peer\n", peerTakesKeys ? "went" : "did not go");
                std::printf ("%-14s %10s %16s %14s %9s\n", "box text", "key (ms)", "Return→block", "server only", "results");
                std::vector<double> keys, totals, returns, servers, ours, painted;
                driver::Client client ("mongodb://127.0.0.1:" + std::to_string (component->getDatabase().getServerProcess().getCurrentPort()));
                client.runCommand ("admin", driver::DocumentBuilder().append ("ping", 1).build());
                for (size_t i = 0; i < typed.size(); ++i)
                {
                    const auto& k = typed[i];
                    // The server's time for the same search, the median of three.
                    std::vector<double> server;
                    for (int r = 0; r < 3; ++r)
                        server.push_back (serverOnlyFirstBlock (*component, client, k.text));
                    const auto serverMs = benchmarks::Spread::percentile (server, 50);
                    if (i < (size_t) text.length())
                        std::printf ("%-14s %10.2f %13.1f ms %11.1f ms %9d\n", ("\"" + k.text + "\"").toRawUTF8(), k.keyMs, k.returnToBlockMs, serverMs,
                                     k.results);
                    keys.push_back (k.keyMs);
                    returns.push_back (k.returnToBlockMs);
                    totals.push_back (k.keyMs + k.returnToBlockMs);
                    painted.push_back (k.keyMs + k.returnToPaintMs);
                    servers.push_back (serverMs);
                    ours.push_back (k.returnToBlockMs - serverMs);
                }
                printSpread ("keystroke + Return to the block painted", painted);
                printSpread ("keystroke + Return to the first block", totals);
                printSpread ("Return to the first block", returns);
                printSpread ("  of it the server alone", servers);
                printSpread ("  of it the application", ours);
                printSpread ("the character key itself", keys);

                // Return lays the main component out again and repaints it:
                // what one full paint of the window costs.
                auto& main = *app->getMainWindow()->getMainComponent();
                juce::Image image (juce::Image::ARGB, main.getWidth(), main.getHeight(), true);
                std::vector<double> paints;
                for (int r = 0; r < 5; ++r)
                {
                    const auto start = Clock::now();
                    juce::Graphics g (image);
                    main.paintEntireComponent (g, false);
                    paints.push_back (msSince (start));
                }
                std::printf ("one full paint of the %d x %d window: median %.1f ms\n", main.getWidth(), main.getHeight(),
                             benchmarks::Spread::percentile (paints, 50));

                // Every search stores the search history first, a write the
                // message thread waits for until the server has committed it.
                std::vector<double> historyWrites;
                for (int r = 0; r < 5; ++r)
                {
                    const auto start = Clock::now();
                    component->getDatabase().addToSearchHistory ("history probe " + juce::String (r));
                    historyWrites.push_back (msSince (start));
                }
                std::printf ("one search-history write: median %.1f ms\n", benchmarks::Spread::percentile (historyWrites, 50));
            }
            std::printf ("load average after: %s\n", benchmarks::loadAverage().c_str());
        }

        app->shutdown();
        app = nullptr;
    }
    return result;
}
