/*
 * Turns text into the stems that an index or a query works with, and looks up search results by
 * sequence. Text passes through fold, words, the stop word test and stem, in that order; stems
 * does this for a whole text and parse for each piece of a search string. Sharing the steps is
 * what lets the terms of a query equal those of a document, so a change to one of them also
 * changes which terms previously computed postings would need.
 */
#include "TextSearch.h"

#include <libstemmer.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mongod
{

namespace
{
// Entries are folded and unstemmed, and keep their apostrophes, because they are compared with the
// output of words before it is stemmed.
const char* const kStopWords[] = {
    "a",       "about",  "above",  "after",    "again",      "against",   "all",       "am",      "an",        "and",      "any",     "are",     "aren't",
    "as",      "at",     "be",     "because",  "been",       "before",    "being",     "below",   "between",   "both",     "but",     "by",      "can",
    "can't",   "cannot", "could",  "couldn't", "did",        "didn't",    "do",        "does",    "doesn't",   "doing",    "don't",   "down",    "during",
    "each",    "few",    "for",    "from",     "further",    "had",       "hadn't",    "has",     "hasn't",    "have",     "haven't", "having",  "he",
    "he'd",    "he'll",  "he's",   "her",      "here",       "here's",    "hers",      "herself", "him",       "himself",  "his",     "how",     "how's",
    "i",       "i'd",    "i'll",   "i'm",      "i've",       "if",        "in",        "into",    "is",        "isn't",    "it",      "it's",    "its",
    "itself",  "let's",  "me",     "more",     "most",       "mustn't",   "my",        "myself",  "no",        "nor",      "not",     "of",      "off",
    "on",      "once",   "only",   "or",       "other",      "ought",     "our",       "ours",    "ourselves", "out",      "over",    "own",     "same",
    "shan't",  "she",    "she'd",  "she'll",   "she's",      "should",    "shouldn't", "so",      "some",      "such",     "than",    "that",    "that's",
    "the",     "their",  "theirs", "them",     "themselves", "then",      "there",     "there's", "these",     "they",     "they'd",  "they'll", "they're",
    "they've", "this",   "those",  "through",  "to",         "too",       "under",     "until",   "up",        "very",     "was",     "wasn't",  "we",
    "we'd",    "we'll",  "we're",  "we've",    "were",       "weren't",   "what",      "what's",  "when",      "when's",   "where",   "where's", "which",
    "while",   "who",    "who's",  "whom",     "why",        "why's",     "with",      "won't",   "would",     "wouldn't", "you",     "you'd",   "you'll",
    "you're",  "you've", "your",   "yours",    "yourself",   "yourselves"
};

const std::unordered_set<std::string>& stopWords()
{
    static const std::unordered_set<std::string> set (std::begin (kStopWords), std::end (kStopWords));
    return set;
}

struct Stemmer
{
    sb_stemmer* stemmer = sb_stemmer_new ("english", "UTF_8");
    ~Stemmer()
    {
        if (stemmer)
            sb_stemmer_delete (stemmer);
    }
};

// Letters, numbers and two kinds of marks belong to words. Counting marks keeps a word whole when
// fold could not strip them; punctuation and symbols separate words.
bool isWordChar (utf8proc_int32_t cp)
{
    utf8proc_category_t cat = utf8proc_category (cp);
    switch (cat)
    {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
            return true;
        default:
            return false;
    }
}
} // namespace

// Plain ASCII only needs its capitals lowered, which spares it the Unicode mapping. The length can
// change for other text: "É" becomes "e", and "ß" becomes "ss".
std::string TextSearch::fold (const std::string& text)
{
    bool ascii = true;
    for (const char c : text)
        if (static_cast<unsigned char> (c) >= 0x80)
        {
            ascii = false;
            break;
        }
    if (ascii)
    {
        std::string out (text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');
        return out;
    }
    utf8proc_uint8_t* result = nullptr;
    // STRIPMARK needs COMPOSE or DECOMPOSE beside it, or utf8proc refuses the options. IGNORE
    // drops invisible characters such as the soft hyphen, which would otherwise split a word.
    utf8proc_ssize_t n = utf8proc_map ((const utf8proc_uint8_t*) text.data(), (utf8proc_ssize_t) text.size(), &result,
                                       (utf8proc_option_t) (UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK | UTF8PROC_COMPOSE | UTF8PROC_IGNORE));
    // Text that is not valid UTF-8 ends up here: only its ASCII capitals are lowered and the other
    // bytes stay, accents included.
    if (n < 0)
    {
        std::string out (text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');
        return out;
    }
    std::string out ((const char*) result, (size_t) n);
    // utf8proc_map allocates the result with malloc and leaves it to the caller to free.
    free (result);
    return out;
}

// Gathers bytes in cur until a separator ends the word. ASCII is decided byte by byte, other
// characters are decoded first. Duplicates stay, and empty words are not produced.
std::vector<std::string> TextSearch::words (const std::string& folded)
{
    std::vector<std::string> out;
    std::string cur;
    const auto* p = (const utf8proc_uint8_t*) folded.data();
    utf8proc_ssize_t len = (utf8proc_ssize_t) folded.size(), pos = 0;
    while (pos < len)
    {
        unsigned char c = p[pos];
        if (c < 0x80)
        {
            bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
            if (word)
                cur.push_back ((char) c);
            else if (c == '\'' && ! cur.empty() && pos + 1 < len && isalpha (p[pos + 1]))
                cur.push_back ('\'');
            else if (! cur.empty())
            {
                out.push_back (cur);
                cur.clear();
            }
            ++pos;
            continue;
        }
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate (p + pos, len - pos, &cp);
        // A byte that does not decode is skipped without ending the word around it.
        if (n <= 0)
        {
            ++pos;
            continue;
        }
        if (isWordChar (cp))
            cur.append ((const char*) p + pos, (size_t) n);
        else if (! cur.empty())
        {
            out.push_back (cur);
            cur.clear();
        }
        pos += n;
    }
    if (! cur.empty())
        out.push_back (cur);
    // A trailing "'s" style fragment stays with its word; a lone apostrophe
    // never starts a word.
    return out;
}

bool TextSearch::isStopWord (const std::string& foldedWord) { return stopWords().count (foldedWord) > 0; }

std::string TextSearch::stem (const std::string& foldedWord)
{
    // A Snowball stemmer keeps working state between calls and cannot be shared by threads at
    // once, so each thread has its own. Without one, words stay unstemmed.
    thread_local Stemmer st;
    if (! st.stemmer)
        return foldedWord;
    const sb_symbol* r = sb_stemmer_stem (st.stemmer, (const sb_symbol*) foldedWord.data(), (int) foldedWord.size());
    if (! r)
        return foldedWord;
    // The result lies in the stemmer's own buffer, which the next call overwrites, hence the copy.
    return std::string ((const char*) r, (size_t) sb_stemmer_length (st.stemmer));
}

// Order and repeats are kept, so "the dogs and a dog" gives "dog" twice.
std::vector<std::string> TextSearch::stems (const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& w : words (fold (text)))
        if (! isStopWord (w))
            out.push_back (stem (w));
    return out;
}

// Splits the search into quoted phrases and bare pieces, either of them negated by a leading
// minus. For example, cats -"hot dogs" gives the term "cat" and the negated phrase "hot dogs",
// which is folded but not stemmed.
TextSearch::Query TextSearch::parse (const std::string& search)
{
    Query q;
    size_t i = 0, n = search.size();
    auto addTerms = [&] (const std::string& text, bool negated)
    {
        for (const std::string& w : words (fold (text)))
        {
            if (isStopWord (w))
                continue;
            (negated ? q.negatedTerms : q.terms).push_back (stem (w));
        }
    };
    while (i < n)
    {
        char c = search[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            ++i;
            continue;
        }
        bool negated = false;
        // Only a minus at the start of a piece negates. In well-known it merely separates two
        // words, and -well-known negates both.
        if (c == '-' && i + 1 < n && search[i + 1] != ' ')
        {
            negated = true;
            ++i;
            c = search[i];
        }
        if (c == '"')
        {
            // A quote that is never closed takes the rest of the search as its phrase.
            size_t close = search.find ('"', i + 1);
            std::string phrase = search.substr (i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? n : close + 1;
            if (phrase.empty())
                continue;
            // The words of a negated phrase do not become negated terms, as that would also
            // exclude documents holding them apart from each other.
            if (negated)
                q.negatedPhrases.push_back (fold (phrase));
            else
            {
                // The phrase keeps its stop words, while addTerms drops them: "state of the art"
                // adds terms for state and art alone.
                q.phrases.push_back (fold (phrase));
                addTerms (phrase, false);
            }
            continue;
        }
        size_t end = i;
        // A quote ends the piece too, so the next turn can read a phrase that follows without a
        // space.
        while (end < n && search[end] != ' ' && search[end] != '\t' && search[end] != '"' && search[end] != '\n')
            ++end;
        addTerms (search.substr (i, end - i), negated);
        i = end;
    }
    return q;
}

// Relies on entries ascending by seq. With sequences 3, 7 and 9, a search for 8 lands on 9 and
// returns null. The pointer leads into entries and holds only until that vector changes.
const TextMatches::Entry* TextMatches::find (int64_t seq) const
{
    auto it = std::lower_bound (entries.begin(), entries.end(), seq, [] (const Entry& e, int64_t s) { return e.seq < s; });
    return it != entries.end() && it->seq == seq ? &*it : nullptr;
}

} // namespace mongod
