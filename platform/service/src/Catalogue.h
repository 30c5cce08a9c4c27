#pragma once

#include "Json.h"

#include <map>
#include <string>
#include <vector>

namespace service
{

// The demo catalogue: two libraries, each with child libraries, and a few
// hundred generated sounds. It is built deterministically from nothing, so
// the service only has to remember that it was seeded.
class Catalogue
{
public:
    enum class Signal
    {
        tone,
        noiseBurst,
        sweep
    };

    struct Library
    {
        std::string id, name, description, parentId;
        std::vector<std::string> childIds;
    };

    struct Sound
    {
        std::string id, description, category, subCategory, artist, library, libraryId, collectionId, filename, keywords;
        double durationSeconds = 1.0;
        int sampleRate = 48000, bitDepth = 24, channels = 1;
        Signal signal = Signal::tone;
        double frequency = 440.0;
        bool flacPreview = false;
        std::string searchable; // lower-case text the query matches against
    };

    void generate();
    void clear();
    bool empty() const noexcept { return soundList.empty(); }

    const std::vector<Library>& libraries() const noexcept { return libraryList; }
    const std::vector<Sound>& sounds() const noexcept { return soundList; }
    const Library* findLibrary (const std::string& id) const;
    const Sound* findSound (const std::string& id) const;

    // Whether a sound lies in a library (its own child library or the parent).
    static bool soundInLibrary (const Sound& s, const std::string& libraryId);

    Json soundJson (const Sound& s, const std::string& baseUrl) const;
    // A library as the libraries endpoint lists it: a collection node with
    // its child libraries both as "collections" (child nodes) and as
    // "childLibraries" (the sign-in reply's library records).
    Json libraryJson (const Library& lib, const std::string& baseUrl) const;
    // A library as the sign-in reply carries it.
    Json signInLibraryJson (const Library& lib, const std::string& baseUrl) const;
    // A library placed in the "stc" section of a user's collections reply.
    Json storeCollectionJson (const Library& lib, const std::string& baseUrl, const std::vector<std::string>& parentIdsUp) const;

    std::vector<const Library*> topLevelLibraries() const;

    static std::string searchUrl (const std::string& baseUrl, const std::string& libraryId);
    static std::string artworkUrl (const std::string& baseUrl, const std::string& name);

    // Artwork names the service can draw ("<library id>" or "<library id>-icon").
    bool hasArtwork (const std::string& name) const;

private:
    std::vector<Library> libraryList;
    std::vector<Sound> soundList;
    std::map<std::string, size_t> soundIndex;
    std::map<std::string, size_t> libraryIndex;
};

} // namespace service
