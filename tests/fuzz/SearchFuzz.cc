// libFuzzer target for the search text parser and the local library's query
// builder: any text a user types or pastes gives a filter that the database
// server stand-in accepts (its query compiler takes it and it runs over a
// sound's document), and the query's text form reads again. The first byte
// chooses the builder's settings, the rest is the text. Built by
// scripts/fuzz (the ".cc" name keeps it out of the test executables).

#include "database/store/LocalSearchFilter.h"
#include "search/SearchTextParser.h"

#include "CommandError.h"
#include "Matcher.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// A sound's stored document with the text in its searched field.
driver::Document soundDocument (const std::string& text)
{
    bson_t* doc = bson_new();
    BSON_APPEND_UTF8 (doc, "userId", "system");
    BSON_APPEND_UTF8 (doc, "searchable", text.c_str());
    return driver::Document::adopt (doc);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    LocalSearchFilter::Settings settings;
    settings.userId = "user";
    settings.wordBoundaries = (data[0] & 1) != 0;
    settings.lookAhead = (data[0] & 2) != 0;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) size - 1);

    const auto query = parseSearchText ({}, text);
    // Written back as search text, the query reads again (the text form
    // carries the same groups only for plain texts: not checked here).
    (void) parseSearchText ({}, searchQueryToText (query));

    const auto filter = LocalSearchFilter::build (query, settings);
    try
    {
        mongod::Matcher matcher (filter.get());
        if (! matcher.hasText())
        {
            const auto sound = soundDocument (sanitiseSearchText (text).toStdString());
            (void) matcher.matchesBytes (bson_get_data (sound.get()), sound.get()->len);
        }
    }
    catch (const mongod::CommandError& e)
    {
        std::fprintf (stderr, "the server refuses the filter: %s\n%s\n", e.what(), filter.toRelaxedJson().c_str());
        std::abort();
    }
    return 0;
}
