/*
 * Loads groups of related words from an XML file and widens searches with them. Each word maps to
 * the index of its group, and that index is the group's position in wordGroups, so the two
 * containers must be filled and cleared together. If loading fails both stay empty, lookups return
 * -1 and queries pass through unwidened. The expansion changes the query it is given and also
 * returns a copy of it.
 */
#include "search/Thesaurus.h"

#include "core/ResourceUtilities.h"
#include "core/StopWords.h"
#include "core/VeskLogger.h"

#include <tinyxml2.h>

Thesaurus::Thesaurus() { loadWordLists(); }

Thesaurus::~Thesaurus() = default;

juce::File Thesaurus::getWordListFile() { return ResourceUtilities::getResourcesFolder().getChildFile ("Thesaurus").getChildFile ("thesaurus.xml"); }

bool Thesaurus::loadWordLists()
{
    const auto file = getWordListFile();
    if (! file.existsAsFile())
    {
        wordToGroup.clear();
        wordGroups.clear();
        VeskLogger::getInstance().logWarning ("Thesaurus::loadWordLists:", "word list not found: " + file.getFullPathName());
        return false;
    }

    return loadWordListsFromText (file.loadFileAsString());
}

bool Thesaurus::loadWordListsFromText (const juce::String& documentText)
{
    // Cleared before parsing, so a failed load does not leave older words behind.
    wordToGroup.clear();
    wordGroups.clear();

    tinyxml2::XMLDocument doc;
    const char* utf8 = documentText.toRawUTF8();
    if (doc.Parse (utf8, std::strlen (utf8)) != tinyxml2::XML_SUCCESS)
    {
        VeskLogger::getInstance().logWarning ("Thesaurus::loadWordLists:", juce::String ("word list does not parse: ") + doc.ErrorStr());
        return false;
    }

    const auto* collection = doc.FirstChildElement ("Collection");
    if (collection == nullptr)
    {
        VeskLogger::getInstance().logWarning ("Thesaurus::loadWordLists:", "word list has no Collection element");
        return false;
    }

    int index = 0;
    for (auto* group = collection->FirstChildElement(); group != nullptr; group = group->NextSiblingElement())
    {
        juce::StringArray words;
        for (auto* entry = group->FirstChildElement(); entry != nullptr; entry = entry->NextSiblingElement())
        {
            // An entry that does not begin with text is stored as an empty word; the expansion
            // later drops it for its length.
            juce::String word;
            if (const auto* first = entry->FirstChild())
                if (const auto* textNode = first->ToText())
                    word = juce::String::fromUTF8 (textNode->Value());

            // A word listed in several groups keeps the last one: found in groups 0 and 3, it
            // looks up 3.
            wordToGroup[word] = index;
            words.add (word);
        }
        // A group without entries is stored too, which keeps index equal to the position in the
        // vector.
        wordGroups.push_back (words);
        ++index;
    }

    return true;
}

int Thesaurus::getGroupIndex (const juce::String& word) const
{
    const auto found = wordToGroup.find (word);
    return found == wordToGroup.end() ? -1 : found->second;
}

juce::StringArray Thesaurus::getWordGroup (int index) const
{
    if (index < 0 || index >= (int) wordGroups.size())
        return {};
    return wordGroups[(size_t) index];
}

SearchQuery expandQueryWithThesaurus (SearchQuery& query)
{
    // The word list never changes while the program runs.
    static const Thesaurus shared;
    return expandQueryWithThesaurus (query, shared);
}

SearchQuery expandQueryWithThesaurus (SearchQuery& query, const Thesaurus& thesaurus)
{
    for (auto& group : query.groups)
    {
        juce::StringArray original;
        for (const auto& a : group.alternatives)
            original.add (a.text);

        // New terms are collected apart because growing the alternatives would invalidate the loop
        // over them. It also keeps added words from being expanded in turn within this call.
        std::vector<SearchTerm> added;
        for (const auto& a : group.alternatives)
        {
            if (a.matchType != SearchTerm::MatchType::CONTAINS && a.matchType != SearchTerm::MatchType::EQUALS)
                continue;
            // Excluded words are not widened, so leaving out one word does not also leave out its
            // relatives.
            if (a.flag == SearchTerm::Flag::excluded && group.flag == SearchTerm::Flag::excluded)
                continue;

            const int index = thesaurus.getGroupIndex (a.text);
            if (index < 0)
                continue;

            for (const auto& word : thesaurus.getWordGroup (index))
            {
                if (original.contains (word) || word.length() < 3 || stopWords.contains (word))
                    continue;
                added.emplace_back (word, SearchTerm::Flag::alternative, SearchTerm::MatchType::EQUALS);
            }
        }

        // Appending keeps the first alternative in place, so the group's own text and match type
        // still agree with it.
        group.alternatives.insert (group.alternatives.end(), added.begin(), added.end());
    }

    return query;
}
