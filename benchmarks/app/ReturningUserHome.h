#pragma once

// What the benchmarks of the whole application share: the home of a
// returning user who signs in offline (a stored sign-in and offline mode,
// no service to reach), a library of generated local sounds written as the
// scanner writes them, and a watch on the application's log.

#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/VeskSound.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/store/SoundStore.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace benchmarks
{
// The user id of the stored sign-in below: the library's sounds are his.
inline const char* const returningUserId = "stored-user";

// The load average as /proc/loadavg gives it (1, 5 and 15 minutes).
inline std::string loadAverage()
{
    std::ifstream in ("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A runtime folder below the home (the single-instance lock lives there),
// so that the application never meets a running instance of the user's.
inline void useRuntimeFolderBelow (const std::string& home)
{
    const auto runtime = juce::File (home).getChildFile ("run");
    runtime.createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
}

// Writes the options and the stored sign-in of a returning user into the
// application data folder of the current HOME (set it first), with the
// given options besides (the start-up benchmark asks for debug lines in the
// log, which it reads).
inline bool seedReturningUser (const std::vector<std::pair<juce::String, juce::String>>& moreOptions = {})
{
    const auto appData = ResourceUtilities::getAppDataFolder();
    auto options = Options::getOptionsFile();
    if (! options.getParentDirectory().createDirectory())
        return false;

    juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Options>");
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>> { { "IsFirstLaunch", "0" },
                                                                                       { "OfflineModeEnabled", "1" },
                                                                                       { "DefaultRenderer", "Software Renderer" },
                                                                                       { "InternalApiHostUrl", "https://127.0.0.1:9" },
                                                                                       { "CheckForUpdatesEnabled", "0" } })
        xml << "<" << key << " value=\"" << value << "\"/>";
    for (const auto& [key, value] : moreOptions)
        xml << "<" << key << " value=\"" << value << "\"/>";
    xml << "</Options>\n";

    const auto auth = appData.getChildFile ("qfn-auth.json");
    const auto user = appData.getChildFile ("qfn-user.json");
    const bool written = options.replaceWithText (xml)
                         && auth.replaceWithText (R"({"apiKey": "stored-key", "clientId": "stored-client", "apiUrl": "https://127.0.0.1:9"})"
                                                  "\n")
                         && user.replaceWithText (juce::String (R"({"user": {"id": ")") + returningUserId
                                                  + R"(", "userName": "returning"}})"
                                                    "\n");
    ::chmod (auth.getFullPathName().toRawUTF8(), 0600);
    ::chmod (user.getFullPathName().toRawUTF8(), 0600);
    return written;
}

// One generated local sound, as the scanner records a wave file: names,
// descriptions and categories drawn from a small vocabulary of common words
// and many rarer ones, so that a plain word matches a few per cent of the
// library and a typed prefix many more.
inline VeskSound makeGeneratedSound (int index, juce::Random& random, const juce::String& userId)
{
    static const juce::StringArray common { "dog",   "cat",  "door",   "metal",  "glass",    "wind",      "rain",  "car",
                                            "water", "fire", "impact", "whoosh", "ambience", "footsteps", "crowd", "engine" };
    static const juce::StringArray categories { "DOORS", "METAL", "WATER", "VEHICLES", "WHOOSHES", "AMBIENCE", "FOOTSTEPS", "IMPACTS", "GLASS", "ANIMALS" };

    juce::StringArray words;
    const int n = 3 + random.nextInt (8);
    for (int w = 0; w < n; ++w)
        words.add (random.nextInt (3) == 0 ? common[random.nextInt (common.size())] : "w" + juce::String (random.nextInt (20000)));

    const auto uuid = "gen-" + juce::String::toHexString (index).paddedLeft ('0', 8);
    const auto library = "Field Library " + juce::String (1 + random.nextInt (24)).paddedLeft ('0', 2);
    const auto filename = categories[random.nextInt (categories.size())].toLowerCase() + "_" + words[0] + "_" + words[1 % words.size()] + "_"
                          + juce::String (index).paddedLeft ('0', 6) + ".wav";
    const auto path = "/library/" + library + "/" + filename;
    const juce::int64 time = 1700000000000 + (juce::int64) index * 1000;

    namespace F = SoundFields;
    VeskSound sound;
    sound.setProperty (F::veskUUID, uuid);
    sound.setProperty (F::filename, filename);
    sound.setProperty (F::filePath, path);
    sound.setProperty (F::description, words.joinIntoString (" "));
    sound.setProperty (F::category, categories[random.nextInt (categories.size())]);
    sound.setProperty (F::subcategory, words[random.nextInt (words.size())].toUpperCase());
    sound.setProperty (F::library, library);
    sound.setProperty (F::keywords, words[random.nextInt (words.size())] + ", " + words[random.nextInt (words.size())]);
    sound.setProperty (F::dirty, 0);
    sound.setProperty (F::maintenanceTransaction, "");
    sound.setProperty (F::timeAdded, time);
    sound.setProperty (F::timeModified, time);
    sound.setProperty (F::fileModified, time);
    sound.setProperty (F::userId, userId);
    sound.setProperty (F::channelNumber, 1 + random.nextInt (2));
    sound.setProperty (F::sampleRate, random.nextBool() ? 48000 : 96000);
    sound.setProperty (F::bitDepth, 24);
    sound.setProperty (F::fileType, "WAV");
    sound.setProperty (F::durationSeconds, 0.5 + random.nextInt (60000) / 1000.0);
    sound.setProperty (F::multimono, 0);
    sound.setProperty (F::version, 13);
    sound.updateNormalizedFields();
    sound.updateSearchableFields();
    return sound;
}

// Writes `count` generated sounds of `userId` into the "sounds" collection,
// in batches, as the documents the library's upsert would store.
inline bool insertGeneratedSounds (driver::Collection sounds, int count, const juce::String& userId)
{
    const auto started = std::chrono::steady_clock::now();
    juce::Random random (42);
    std::vector<driver::Document> batch;
    for (int i = 0; i < count; ++i)
    {
        const auto upsert = SoundStore::buildSoundUpsertDocument (makeGeneratedSound (i, random, userId));
        const auto set = upsert["$set"];
        if (! set.isValid() || ! set.isDocument())
            return false;
        batch.push_back (set.getDocument());
        if (batch.size() == 5000 || i == count - 1)
        {
            sounds.insertMany (batch, false);
            batch.clear();
        }
    }
    std::fprintf (stderr, "library of %d sounds written in %.1f s\n", count,
                  std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    return true;
}

// Follows a log file as it grows and notes when each of a list of texts
// first appears on a line, in milliseconds since `start`.
class LogWatch
{
public:
    LogWatch (juce::File logFile, std::vector<std::string> textsToWatch)
        : file (std::move (logFile))
        , texts (std::move (textsToWatch))
        , seenAt (texts.size(), -1.0)
    {
        offset = file.getSize();
    }

    void restart (std::chrono::steady_clock::time_point newStart)
    {
        start = newStart;
        offset = file.getSize();
        partial.clear();
        lines.clear();
        std::fill (seenAt.begin(), seenAt.end(), -1.0);
    }

    // Reads what was added since the last look.
    void poll()
    {
        const auto size = file.getSize();
        if (size <= offset)
            return;
        juce::FileInputStream in (file);
        if (! in.openedOk() || ! in.setPosition (offset))
            return;
        juce::MemoryBlock block;
        in.readIntoMemoryBlock (block, (ssize_t) (size - offset));
        offset += (juce::int64) block.getSize();
        const auto now = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        partial.append (static_cast<const char*> (block.getData()), block.getSize());
        for (auto end = partial.find ('\n'); end != std::string::npos; end = partial.find ('\n'))
        {
            const auto line = partial.substr (0, end);
            partial.erase (0, end + 1);
            lines.push_back (line);
            for (size_t i = 0; i < texts.size(); ++i)
                if (seenAt[i] < 0 && line.find (texts[i]) != std::string::npos)
                    seenAt[i] = now;
        }
    }

    // Polls every millisecond until `done` or the time-out; true when done.
    bool pollUntil (const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            poll();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    double getSeenAt (size_t index) const { return seenAt[index]; }
    bool hasSeen (size_t index) const { return seenAt[index] >= 0; }
    const std::vector<std::string>& getLines() const { return lines; }

private:
    juce::File file;
    std::vector<std::string> texts;
    std::vector<double> seenAt;
    std::vector<std::string> lines;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    juce::int64 offset = 0;
    std::string partial;
};

// The median, the lowest and the highest of a list, and a given percentile.
struct Spread
{
    double median = 0, low = 0, high = 0;

    static double percentile (std::vector<double> values, double p)
    {
        if (values.empty())
            return 0;
        std::sort (values.begin(), values.end());
        const auto at = p / 100.0 * (double) (values.size() - 1);
        const auto below = (size_t) at;
        const auto above = std::min (below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (at - (double) below);
    }

    static Spread of (const std::vector<double>& values)
    {
        if (values.empty())
            return {};
        return { percentile (values, 50), *std::min_element (values.begin(), values.end()), *std::max_element (values.begin(), values.end()) };
    }
};
} // namespace benchmarks
