/*
 * Builds the demo sound catalogue in memory, finds entries by id and renders them as JSON records.
 * The generator walks a fixed plan of two libraries with three children apiece, draws each sound
 * from a generator seeded by child id and sound number, and appends to two lists. Two maps hold
 * positions in those lists, so lists and maps have to change together. The JSON writers follow
 * child ids through the library lookup and recurse into what it finds.
 */
#include "Catalogue.h"

#include "CollectionHash.h"
#include "QueryMatcher.h"

#include <cctype>
#include <cstdio>

namespace service
{

namespace
{
// Small deterministic generator so that every seeded catalogue is identical.
struct Rng
{
    // Xorshift state, which must not be zero because shifting and xoring zero yields zero again.
    // The constructor's multiply and add spreads small, neighbouring seeds over the 64 bits.
    uint64_t state;
    explicit Rng (uint64_t seed)
        : state (seed * 6364136223846793005ull + 1442695040888963407ull)
    {
    }
    uint32_t next()
    {
        // The state advances one step per call, so a value depends on how many draws came before
        // it.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t> (state >> 16);
    }
    template <typename T>
    const T& pick (const std::vector<T>& v)
    {
        // Uses one draw and needs a non-empty list, since the size is the divisor.
        return v[next() % v.size()];
    }
};

// Word lists for one child library; a sound's text takes one entry from each of the three. Adding
// or reordering entries changes which words the same draws select.
struct ChildPlan
{
    // Has to start with the four characters "lib-", which the sound ids cut off. It also seeds the
    // draws, so renaming a child reseeds its sounds.
    const char* id;
    const char* name;
    const char* category;
    const char* subCategory;
    std::vector<std::string> subjects;
    std::vector<std::string> actions;
    std::vector<std::string> details;
};

// Turns free text into a file name part with capitalised words joined by single underscores:
// "leather boots on gravel" becomes "Leather_Boots_On_Gravel".
std::string fileWord (const std::string& text)
{
    std::string out;
    bool up = true;
    for (char c : text)
    {
        if (std::isalnum (static_cast<unsigned char> (c)))
        {
            out += up ? static_cast<char> (std::toupper (static_cast<unsigned char> (c))) : c;
            up = false;
        }
        else if (! out.empty() && out.back() != '_')
        {
            // Reached for the first separator after a word, so runs collapse to one underscore and
            // leading separators vanish.
            out += '_';
            up = true;
        }
    }
    while (! out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}
} // namespace

void Catalogue::clear()
{
    // The maps store positions in the lists, so a map entry left behind would point past the end.
    libraryList.clear();
    soundList.clear();
    soundIndex.clear();
    libraryIndex.clear();
}

void Catalogue::generate()
{
    // Starting from empty lets a repeated call rebuild the same catalogue instead of appending
    // duplicates. Pointers handed out by the lookups become invalid here.
    clear();

    struct TopPlan
    {
        const char* id;
        const char* name;
        const char* description;
        const char* artist;
        std::vector<ChildPlan> children;
    };

    const std::vector<TopPlan> tops = {
        { "lib-foley",
          "Harbor Foley",
          "Everyday foley performed on a small stage.",
          "Harbor Sound Works",
          {
              { "lib-foley-steps",
                "Footsteps",
                "Foley",
                "Footsteps",
                { "leather boots", "sneakers", "high heels", "bare feet", "work boots", "sandals" },
                { "on gravel", "on wood floor", "on concrete", "in snow", "on wet grass", "on metal grate", "in sand" },
                { "slow walk", "fast walk", "run", "shuffle", "stop and turn", "creeping" } },
              { "lib-foley-doors",
                "Doors and Handles",
                "Foley",
                "Doors",
                { "wooden door", "car door", "metal gate", "sliding door", "cabinet door", "screen door" },
                { "open", "close", "slam", "creak", "knock", "lock" },
                { "close perspective", "distant", "heavy", "light", "with latch", "squeaky hinge" } },
              { "lib-foley-props",
                "Props",
                "Foley",
                "Props",
                { "keys", "paper", "glass", "coins", "zipper", "ceramic cup", "book", "chair" },
                { "jingle", "crumple", "clink", "drop", "pull", "set down", "page turn", "scrape" },
                { "single", "several times", "close perspective", "on table", "in hand", "soft" } },
          } },
        { "lib-air",
          "Open Air Ambiences",
          "Field recordings of places and weather.",
          "Open Air Field Recording",
          {
              { "lib-air-city",
                "City",
                "Ambience",
                "Urban",
                { "street", "market", "subway platform", "cafe", "harbour", "traffic intersection" },
                { "ambience", "room tone", "walla", "background" },
                { "light traffic", "crowd murmur", "distant sirens", "morning", "night", "after rain" } },
              { "lib-air-nature",
                "Nature",
                "Ambience",
                "Nature",
                { "forest", "meadow", "river", "lake shore", "mountain pass", "swamp" },
                { "ambience", "atmosphere", "background" },
                { "birds", "insects", "wind in leaves", "stream", "frogs", "dawn chorus" } },
              { "lib-air-weather",
                "Weather",
                "Weather",
                "Rain",
                { "light rain", "heavy rain", "drizzle", "wind gusts", "distant thunder", "hail" },
                { "on roof", "on window", "in street", "on tent", "in trees" },
                { "steady", "building", "fading", "close", "sparse" } },
          } },
    };

    const int soundsPerChild = 50;
    for (const auto& top : tops)
    {
        Library lib;
        lib.id = top.id;
        lib.name = top.name;
        lib.description = top.description;
        for (const auto& child : top.children)
            lib.childIds.push_back (child.id);
        // The size before the push is the position the new entry will get; indexing after the push
        // would be one too far.
        libraryIndex[lib.id] = libraryList.size();
        libraryList.push_back (lib);

        for (const auto& child : top.children)
        {
            Library c;
            c.id = child.id;
            c.name = child.name;
            c.description = std::string (child.name) + " from " + top.name + ".";
            c.parentId = top.id;
            libraryIndex[c.id] = libraryList.size();
            libraryList.push_back (c);

            for (int i = 0; i < soundsPerChild; ++i)
            {
                // A fresh generator per sound ties its draws to the child id and the number, so
                // editing one child's word lists leaves the other children's sounds as they were.
                // The order of the draws below matters: an extra one in the middle would alter the
                // fields after it.
                Rng rng (static_cast<uint64_t> (CollectionHash::hashText (child.id)) * 977 + static_cast<uint64_t> (i) + 1);
                Sound s;
                char num[16];
                std::snprintf (num, sizeof num, "%03d", i + 1);
                // Skipping "lib-" turns "lib-foley-steps" and number 1 into "snd-foley-steps-001".
                s.id = std::string ("snd-") + (child.id + 4) + "-" + num;
                const auto& subject = rng.pick (child.subjects);
                const auto& action = rng.pick (child.actions);
                const auto& detail = rng.pick (child.details);
                std::string head = subject;
                head[0] = static_cast<char> (std::toupper (static_cast<unsigned char> (head[0])));
                s.description = head + " " + action + ", " + detail;
                s.category = child.category;
                s.subCategory = child.subCategory;
                // Weather sounds override the plan's subcategory by subject: "wind gusts" gives
                // Wind, "distant thunder" gives Thunder, and the rest, hail included, stay Rain.
                if (std::string (child.id) == "lib-air-weather")
                    s.subCategory = subject.find ("wind") != std::string::npos ? "Wind" : subject.find ("thunder") != std::string::npos ? "Thunder" : "Rain";
                s.artist = top.artist;
                s.library = top.name;
                s.libraryId = top.id;
                s.collectionId = child.id;
                s.keywords = std::string (child.name) + " " + subject + " " + detail;
                // A car door slam as number 7 becomes "Foley_Car_Door_Slam_007.wav".
                s.filename = fileWord (s.category) + "_" + fileWord (subject + " " + action) + "_" + num + ".wav";
                // Cycles through the signal kinds by position, which relies on the enum having the
                // values 0 to 2.
                s.signal = static_cast<Signal> (i % 3);
                // One of eight multiples from 110 to 880; a draw of 11 leaves 3 and gives 440.
                s.frequency = 110.0 * (1 + rng.next() % 8);
                // Quarter-second steps from 0.5 to 3.0. Quarters are exact in binary, which lets a
                // search filter compare durations for equality.
                s.durationSeconds = 0.5 + 0.25 * (rng.next() % 11);
                s.sampleRate = (rng.next() % 2) ? 48000 : 44100;
                s.bitDepth = (rng.next() % 3) ? 24 : 16;
                s.channels = (rng.next() % 2) ? 2 : 1;
                // Odd positions, that is sounds 002, 004 and so on, get a FLAC preview; soundJson
                // picks the file extension from this.
                s.flacPreview = (i % 2) == 1;
                // Has to follow the assignments it joins, because it is a copy that is not
                // refreshed later. The bar keeps the end of one field from running into the start
                // of the next.
                s.searchable = QueryMatcher::toLower (s.description + " | " + s.category + " | " + s.subCategory + " | " + s.filename + " | " + s.library
                                                      + " | " + c.name + " | " + s.artist + " | " + s.keywords);
                soundIndex[s.id] = soundList.size();
                soundList.push_back (s);
            }
        }
    }
}

const Catalogue::Library* Catalogue::findLibrary (const std::string& id) const
{
    // The pointer leads into the list, so it holds until the next generate or clear. An unknown id
    // gives null.
    auto it = libraryIndex.find (id);
    return it == libraryIndex.end() ? nullptr : &libraryList[it->second];
}

const Catalogue::Sound* Catalogue::findSound (const std::string& id) const
{
    auto it = soundIndex.find (id);
    return it == soundIndex.end() ? nullptr : &soundList[it->second];
}

// A footsteps sound matches "lib-foley-steps" through collectionId and "lib-foley" through
// libraryId.
bool Catalogue::soundInLibrary (const Sound& s, const std::string& libraryId) { return s.libraryId == libraryId || s.collectionId == libraryId; }

std::vector<const Catalogue::Library*> Catalogue::topLevelLibraries() const
{
    std::vector<const Library*> out;
    for (const auto& l : libraryList)
        if (l.parentId.empty())
            out.push_back (&l);
    return out;
}

std::string Catalogue::searchUrl (const std::string& baseUrl, const std::string& libraryId) { return baseUrl + "/v2/orvanta/search/" + libraryId; }

std::string Catalogue::artworkUrl (const std::string& baseUrl, const std::string& name) { return baseUrl + "/files/artwork/" + name + ".png"; }

bool Catalogue::hasArtwork (const std::string& name) const
{
    const std::string suffix = "-icon";
    if (findLibrary (name) != nullptr)
        return true;
    // The length test comes first because the subtraction is unsigned and would wrap on short
    // names; it also turns away a bare "-icon". Of the 14 characters in "lib-foley-icon" the first
    // 9 are looked up.
    if (name.size() > suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return findLibrary (name.substr (0, name.size() - suffix.size())) != nullptr;
    return false;
}

Json Catalogue::soundJson (const Sound& s, const std::string& baseUrl) const
{
    Json j;
    j["id"] = s.id;
    j["description"] = s.description;
    j["category"] = s.category;
    j["subCategory"] = s.subCategory;
    j["artist"] = s.artist;
    j["library"] = s.library;
    j["libraryId"] = s.libraryId;
    j["collectionId"] = s.collectionId;
    j["filename"] = s.filename;
    // The preview's extension follows the sound's flag, while the download below is WAV for both
    // kinds.
    j["previewUrl"] = baseUrl + "/files/preview/" + s.id + (s.flacPreview ? ".flac" : ".wav");
    j["durationSeconds"] = s.durationSeconds;
    j["sampleRate"] = s.sampleRate;
    j["bitDepth"] = s.bitDepth;
    j["channelNumber"] = s.channels;
    j["artworkUrl"] = artworkUrl (baseUrl, s.collectionId);
    j["downloadUrl"] = baseUrl + "/files/download/" + s.id + ".wav";
    j["keywords"] = s.keywords;
    return j;
}

Json Catalogue::signInLibraryJson (const Library& lib, const std::string& baseUrl) const
{
    Json j;
    j["id"] = lib.id;
    j["name"] = lib.name;
    j["description"] = lib.description;
    j["iconUrl"] = artworkUrl (baseUrl, lib.id + "-icon");
    j["artworkUrl"] = artworkUrl (baseUrl, lib.id);
    j["url"] = searchUrl (baseUrl, lib.id);
    Json children = Json::array();
    // An unknown child id is left out. The recursion ends at a library without child ids, whose
    // "childLibraries" is an empty array.
    for (const auto& cid : lib.childIds)
        if (auto* c = findLibrary (cid))
            children.push_back (signInLibraryJson (*c, baseUrl));
    j["childLibraries"] = children;
    return j;
}

Json Catalogue::libraryJson (const Library& lib, const std::string& baseUrl) const
{
    // A child names its parent, a top-level library itself: "lib-air-city" reports "lib-air".
    const std::string source = lib.parentId.empty() ? lib.id : lib.parentId;
    Json j;
    j["id"] = lib.id;
    j["userLibId"] = lib.id;
    j["name"] = lib.name;
    j["description"] = lib.description;
    j["url"] = searchUrl (baseUrl, lib.id);
    j["imageUrl"] = artworkUrl (baseUrl, lib.id);
    j["iconUrl"] = artworkUrl (baseUrl, lib.id + "-icon");
    j["artworkUrl"] = artworkUrl (baseUrl, lib.id);
    j["source"] = source;
    j["access"] = 1;
    Json children = Json::array();
    Json childLibraries = Json::array();
    for (const auto& cid : lib.childIds)
        if (auto* c = findLibrary (cid))
        {
            children.push_back (libraryJson (*c, baseUrl));
            childLibraries.push_back (signInLibraryJson (*c, baseUrl));
        }
    // Leaves carry no "collections" key at all, whereas "childLibraries" is written even when
    // empty.
    if (! children.empty())
        j["collections"] = children;
    j["childLibraries"] = childLibraries;
    return j;
}

Json Catalogue::storeCollectionJson (const Library& lib, const std::string& baseUrl, const std::vector<std::string>& parentIdsUp) const
{
    // The path runs upward from the library itself: "lib-foley-steps" under "lib-foley" gives
    // those two ids in that order. The whole path goes into the unique id and on to the children,
    // so a top-level library starts with an empty parent list.
    std::vector<std::string> ids { lib.id };
    ids.insert (ids.end(), parentIdsUp.begin(), parentIdsUp.end());

    Json j;
    j["id"] = lib.id;
    j["userLibId"] = lib.id;
    j["name"] = lib.name;
    j["description"] = lib.description;
    j["url"] = searchUrl (baseUrl, lib.id);
    j["imageUrl"] = artworkUrl (baseUrl, lib.id);
    j["iconUrl"] = artworkUrl (baseUrl, lib.id + "-icon");
    j["source"] = lib.parentId.empty() ? lib.id : lib.parentId;
    j["access"] = 1;
    j["isHeading"] = false;
    j["isShared"] = false;
    j["version"] = 1;
    j["uniqueId"] = CollectionHash::uniqueIdFor (ids);
    Json children = Json::array();
    for (const auto& cid : lib.childIds)
        if (auto* c = findLibrary (cid))
            children.push_back (storeCollectionJson (*c, baseUrl, ids));
    if (! children.empty())
        j["collections"] = children;
    return j;
}

} // namespace service
