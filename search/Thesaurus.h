#pragma once

#include "search/SearchQuery.h"

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

// The synonym groups of the word list in the resources folder
// ("Thesaurus/thesaurus.xml"): words that name the same kind of sound.
// Read-only once loaded, so one instance may serve any thread.
class Thesaurus
{
public:
    // Loads the word list at once.
    Thesaurus();
    virtual ~Thesaurus();

    // Reloads from the word list file; false (and nothing loaded) when the
    // file is missing, does not parse or has no "Collection" element.
    bool loadWordLists();

    // The same from a document text.
    bool loadWordListsFromText (const juce::String& documentText);

    // The group index of a word (exact, case-sensitive), or -1. A word
    // listed by several groups belongs to the last of them.
    int getGroupIndex (const juce::String& word) const;

    // A copy of the words of a group, empty for an index out of range.
    juce::StringArray getWordGroup (int index) const;

    int getNumGroups() const noexcept { return (int) wordGroups.size(); }

    static juce::File getWordListFile();

private:
    std::unordered_map<juce::String, int> wordToGroup;
    std::vector<juce::StringArray> wordGroups;

    JUCE_DECLARE_NON_COPYABLE (Thesaurus)
};

// Widens every plain or exact word of the query with the other words of its
// synonym group (as EQUALS alternatives flagged `alternative`), in place,
// and returns a copy of the widened query. Excluded groups are left alone.
// The first overload uses one word list loaded for the whole process.
SearchQuery expandQueryWithThesaurus (SearchQuery& query);
SearchQuery expandQueryWithThesaurus (SearchQuery& query, const Thesaurus& thesaurus);
