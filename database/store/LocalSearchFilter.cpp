#include "database/store/LocalSearchFilter.h"

#include "core/MakeValidUtf8.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "database/driver/DocumentBuilder.h"
#include "search/DatabaseSearchStrings.h"

namespace
{
// Text from outside (typed, imported, synced) may hold invalid UTF-8, which
// the server refuses in a command; invalid sequences become "?".
std::string utf8 (juce::String text) { return makeValidUtf8 (text, false).toStdString(); }

// A searched field must be a plain field name: a name starting with "$"
// would turn the condition into an operator, and a dotted one would reach
// into other documents' parts.
bool isPlainFieldName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.startsWithChar ('$') && ! name.containsChar ('.') && name.containsNonWhitespaceChars();
}
} // namespace

LocalSearchFilter::Settings LocalSearchFilter::settingsFromOptions (const juce::String& userId)
{
    Settings s;
    s.userId = userId;
    s.wordBoundaries = Options::getBool (OptionKeys::useRegexWordBoundaries, false);
    s.lookAhead = Options::getBool (OptionKeys::useRegexLookAhead, true);
    return s;
}

juce::StringArray LocalSearchFilter::getSearchFields (const SearchQuery& query)
{
    juce::StringArray fields { SoundFields::searchable.toString() };
    for (const auto& f : query.filters)
    {
        if (f.kind != SearchFilter::Kind::searchFields)
            continue;

        juce::StringArray values;
        for (const auto& v : f.values)
            if (isPlainFieldName (v))
                values.add (v);

        // Each such filter overwrites the list from its first position on.
        for (int i = 0; i < values.size(); ++i)
        {
            if (i < fields.size())
                fields.set (i, values[i]);
            else
                fields.add (values[i]);
        }
    }
    return fields;
}

driver::Document LocalSearchFilter::build (SearchQuery query, const Settings& settings)
{
    const auto searchable = SoundFields::searchable.toString();
    auto clauses = driver::DocumentBuilder::array();

    clauses.pushDocument()
        .openArray ("$or")
        .pushDocument()
        .append ("userId", utf8 (settings.userId))
        .close()
        .pushDocument()
        .append ("userId", "system")
        .close()
        .close()
        .close();

    for (const auto& f : query.filters)
    {
        if (f.kind == SearchFilter::Kind::collections)
        {
            clauses.pushDocument().openDocument ("userLib").openArray ("$in");
            for (const auto& v : f.values)
                clauses.push (utf8 (v));
            clauses.close().close().close();
        }
        else if (f.kind == SearchFilter::Kind::transaction && ! f.values.isEmpty())
        {
            clauses.pushDocument().append ("maintenanceTransaction", utf8 (f.values[0])).close();
        }
    }

    const auto fields = getSearchFields (query);

    if (! query.groups.empty())
    {
        auto parts = query.splitForDatabase (fields);
        const auto& text = parts[SearchQuery::textSearch];
        const auto& pattern = parts[SearchQuery::regexSearch];
        const auto& excluded = parts[SearchQuery::exclusion];

        // The text score is never a condition of the filter: it is only
        // ever asked for as a sort.
        if (! text.groups.empty())
            clauses.pushDocument().openDocument ("$text").append ("$search", utf8 (buildTextSearchString (text))).close().close();

        if (! excluded.groups.empty())
        {
            const auto patterns = buildExclusionPatterns (excluded);
            if (! patterns.isEmpty())
            {
                for (const auto& f : fields)
                {
                    clauses.pushDocument().openDocument (utf8 (f)).openArray ("$nin");
                    for (const auto& p : patterns)
                        clauses.appendRegex (clauses.nextKey(), utf8 (p), "");
                    clauses.close().close().close();
                }
            }
        }

        if (! pattern.groups.empty())
        {
            for (const auto& f : fields)
            {
                const bool wordBoundaries = settings.wordBoundaries || f != searchable;
                const auto key = utf8 (f);

                clauses.pushDocument().openArray ("$and");
                if (settings.lookAhead)
                {
                    clauses.pushDocument().openDocument (key).openArray ("$in");
                    for (const auto& p : buildRegexSearchPatterns (pattern, wordBoundaries, true))
                        clauses.appendRegex (clauses.nextKey(), utf8 (p), "");
                    clauses.close().close().close();
                }
                else
                {
                    // One condition per group, all of which must hold; an
                    // alternative list in "$in" would let any one group do.
                    for (const auto& c : buildRegexSearchClauses (pattern, wordBoundaries, false))
                    {
                        clauses.pushDocument();
                        if (c.negated)
                            clauses.openDocument (key).appendRegex ("$not", utf8 (c.pattern), "").close();
                        else
                            clauses.appendRegex (key, utf8 (c.pattern), "");
                        clauses.close();
                    }
                }
                clauses.close().close();
            }
        }
    }

    return driver::DocumentBuilder().appendArray ("$and", clauses.build()).build();
}
