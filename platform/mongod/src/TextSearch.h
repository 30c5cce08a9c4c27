#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace mongod
{

// Text analysis for the text index and $text queries: Unicode case and
// diacritic folding, splitting at characters that are neither letters nor
// digits, English stop words and Snowball English stemming.
class TextSearch
{
public:
    struct Query
    {
        std::vector<std::string> terms; // stems, ORed (phrase terms included)
        std::vector<std::string> negatedTerms; // stems
        std::vector<std::string> phrases; // folded text
        std::vector<std::string> negatedPhrases;
    };

    // Folded (lower-case, no diacritics) form of a text.
    static std::string fold (const std::string& text);
    // The folded words of a text, in order.
    static std::vector<std::string> words (const std::string& folded);
    // Stems of the non-stop words of a text.
    static std::vector<std::string> stems (const std::string& text);
    static std::string stem (const std::string& foldedWord);
    static bool isStopWord (const std::string& foldedWord);
    static Query parse (const std::string& search);
};

// The documents a $text search matches, with their scores, in sequence
// order (the order of the postings they are merged from).
struct TextMatches
{
    struct Entry
    {
        int64_t seq;
        double score;
    };
    std::vector<Entry> entries;

    // The entry of the sequence, or null when the search does not match it.
    const Entry* find (int64_t seq) const;
    bool contains (int64_t seq) const { return find (seq) != nullptr; }
};

} // namespace mongod
