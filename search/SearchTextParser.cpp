/*
 * Turns the text of the search box into term groups. The text is cleaned and cut to length, then
 * split at brackets into pieces. A piece with a comma becomes one group of OR choices; in other
 * pieces each word becomes a group of its own. Where a minus is looked for, it is stripped before
 * the match type is worked out, because quotes and a leading star are recognised only at the front
 * of a word.
 */
#include "search/SearchTextParser.h"

namespace
{
// Break characters inside double quotes do not split, and the quotes stay in the token for
// getTermMatchType to see. Neighbouring separators give empty tokens, which the callers skip.
juce::StringArray split (const juce::String& text, const char* breakCharacter)
{
    juce::StringArray tokens;
    tokens.addTokens (text, breakCharacter, "\"");
    return tokens;
}

// Strips the operator in front of (or behind) a word and returns its flag.
SearchTerm::Flag takeFlag (juce::String& word)
{
    word = word.trim();
    if (word.endsWithChar (','))
    {
        word = word.trimCharactersAtEnd (", ");
        return SearchTerm::Flag::alternative;
    }
    if (word.startsWithChar ('-'))
    {
        word = word.trimCharactersAtStart ("-!");
        return SearchTerm::Flag::excluded;
    }
    return SearchTerm::Flag::required;
}

// A lone "-", a lone "*" or an empty pair of quotes leaves nothing to look
// for; kept, an excluded empty term would exclude every sound.
bool isEmptyTerm (const juce::String& text) { return ! text.containsNonWhitespaceChars(); }

void addAlternativesGroup (SearchQuery& query, const juce::String& piece)
{
    SearchTerm group;

    const auto tokens = split (piece, ",");
    for (int position = 0; position < tokens.size(); ++position)
    {
        auto token = tokens[position].trim();
        if (! token.containsNonWhitespaceChars())
            continue;

        SearchTerm alt;
        // The minus of an excluded bracket has been put in front of its first token, so the flag
        // is read only there.
        alt.flag = position == 0 ? takeFlag (token) : SearchTerm::Flag::alternative;
        alt.matchType = getTermMatchType (token);
        alt.text = token;

        if (isEmptyTerm (alt.text))
            continue;

        if (position == 0)
        {
            group.text = alt.text;
            group.flag = alt.flag;
            group.matchType = alt.matchType;
        }

        // The group's flag covers every choice: -(a, b) marks both a and b as excluded.
        alt.flag = group.flag;
        group.alternatives.push_back (alt);
    }

    if (! group.alternatives.empty())
        query.groups.push_back (group);
}

void addWordGroups (SearchQuery& query, const juce::String& piece)
{
    for (auto word : split (piece, " "))
    {
        word = word.trim();
        if (! word.containsNonWhitespaceChars())
            continue;

        SearchTerm term;
        // The word -"dog" is first reduced to "dog" and flagged excluded, then to dog with the
        // match type EQUALS.
        term.flag = takeFlag (word);
        term.matchType = getTermMatchType (word);
        term.text = word;

        if (isEmptyTerm (term.text))
            continue;

        // The copy is taken while the term has no alternatives yet and keeps the term's id.
        term.alternatives.push_back (term.withoutAlternatives());
        query.groups.push_back (term);
    }
}

// Number of bytes of the well-formed UTF-8 sequence at p (at most `left`
// bytes available), or 0 when none starts there.
int validSequenceLength (const juce::uint8* p, size_t left)
{
    const auto b0 = p[0];
    if (b0 < 0x80)
        return 1;

    int length = 0;
    juce::uint32 minimum = 0;
    juce::uint32 cp = 0;
    if ((b0 & 0xe0) == 0xc0)
    {
        length = 2;
        cp = b0 & 0x1fu;
        minimum = 0x80;
    }
    else if ((b0 & 0xf0) == 0xe0)
    {
        length = 3;
        cp = b0 & 0x0fu;
        minimum = 0x800;
    }
    else if ((b0 & 0xf8) == 0xf0)
    {
        length = 4;
        cp = b0 & 0x07u;
        minimum = 0x10000;
    }
    else
        return 0;

    // Checked before the continuation bytes are read, so a sequence cut off at the end is never
    // read past.
    if ((size_t) length > left)
        return 0;

    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3fu);
    }

    // Rejects overlong forms, values beyond Unicode and surrogates. The bytes E2 82 AC give
    // 0x20AC, which is above the minimum 0x800 and passes; C0 80 gives 0, below 0x80, and fails.
    if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}

bool isControlCharacter (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }
} // namespace

juce::String sanitiseSearchText (const juce::String& text)
{
    // Read the bytes directly: the framework's character iteration would run
    // past the end of a truncated multi-byte sequence.
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    const size_t size = std::strlen (text.toRawUTF8());

    juce::MemoryOutputStream clean (size + 1);
    int characters = 0;
    // The limit counts characters kept, not bytes; dropped bytes do not count towards it.
    for (size_t i = 0; i < size && characters < maxSearchTextLength;)
    {
        const int length = validSequenceLength (bytes + i, size - i);
        if (length == 0)
        {
            // Only one byte is skipped, so a good character right after a bad one survives: of C3
            // 41 the C3 is dropped and the A is kept.
            ++i;
            continue;
        }

        const auto c = juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + i)).operator*();
        if (isControlCharacter (c))
            clean.writeByte (' ');
        else
            clean.write (bytes + i, (size_t) length);

        i += (size_t) length;
        ++characters;
    }

    return clean.toUTF8();
}

SearchTerm::MatchType getTermMatchType (juce::String& word)
{
    word = word.trim();

    // Quotes are tested first, so a star inside them is plain text: "*dog" matches *dog exactly.
    if (word.startsWithChar ('"') || word.startsWithChar ('\''))
    {
        word = word.trimCharactersAtStart ("\"'=").trimCharactersAtEnd ("\"'=");
        return SearchTerm::MatchType::EQUALS;
    }
    // This must come before the test for a star anywhere in the word, which *dog would pass as
    // well.
    if (word.startsWithChar ('*'))
    {
        word = word.trimCharactersAtStart ("*?");
        return SearchTerm::MatchType::ENDSWITH;
    }
    if (word.containsChar ('*'))
    {
        word = word.trimCharactersAtEnd ("*?");
        return SearchTerm::MatchType::STARTSWITH;
    }
    return SearchTerm::MatchType::CONTAINS;
}

SearchQuery parseSearchText (SearchQuery query, const juce::String& text)
{
    query.groups.clear();

    const auto trimmed = sanitiseSearchText (text).trim();

    // Split at "(": a token ending in "-" excludes the bracket that follows.
    juce::StringArray pieces;
    bool excludeNext = false;
    // For -(a, b) the first token is a lone minus, which is stripped to nothing and sets
    // excludeNext; the second becomes -a, b) and yields the piece -a, b.
    for (auto token : split (trimmed, "("))
    {
        if (excludeNext)
            token = "-" + token;

        excludeNext = false;
        if (token.endsWithChar ('-'))
        {
            token = token.trimCharactersAtEnd ("-!");
            excludeNext = true;
        }

        if (token.isNotEmpty())
            pieces.addArray (split (token, ")"));
    }

    for (auto piece : pieces)
    {
        piece = piece.trim();
        // The comma alone decides, so dog, cat without brackets gives the same group as (dog,
        // cat).
        if (piece.containsChar (','))
            addAlternativesGroup (query, piece);
        else
            addWordGroups (query, piece);
    }

    return query;
}
