/*
 * Turns one prefix into a short sorted word list on a background thread. The database selects
 * documents holding at least one matching token, and run() then picks the matching tokens out of
 * them. No lock guards the request or the suggestions, so setRequest belongs before the start and
 * getSuggestions after the change message.
 */
#include "database/store/AutocompleteThread.h"

#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/FindOptions.h"

#include <set>

AutocompleteThread::AutocompleteThread (PoolSource poolSource)
    : juce::Thread ("VeskAutocompleteThread")
    , getPool (std::move (poolSource))
{
}

AutocompleteThread::~AutocompleteThread() { stopThread (4000); }

void AutocompleteThread::setRequest (const juce::String& newDatabaseName, const juce::String& newPrefix)
{
    databaseName = newDatabaseName;
    prefix = newPrefix;
}

juce::String AutocompleteThread::anchoredLiteralPattern (const juce::String& text)
{
    static const juce::String metacharacters ("\\^$.|?*+()[]{}");
    juce::String pattern ("^");
    for (auto c : text)
    {
        // A backslash keeps an operator literal: "c++" becomes "^c\+\+".
        if (metacharacters.containsChar (c))
            pattern << '\\';
        pattern << juce::String::charToString (c);
    }
    return pattern;
}

void AutocompleteThread::run()
{
    try
    {
        // The pool is asked for on each run, not at construction, and may be null; the lookup is
        // then skipped and the old suggestions stay.
        auto pool = getPool != nullptr ? getPool() : nullptr;
        if (pool != nullptr && databaseName.isNotEmpty() && prefix.isNotEmpty())
        {
            auto client = pool->acquire();
            auto sounds = client->database (databaseName.toStdString()).collection ("sounds");
            auto filter = driver::DocumentBuilder().appendRegex ("searchableTokens", anchoredLiteralPattern (prefix).toStdString()).build();
            auto options = driver::FindOptions()
                               .setLimit (maxDocumentsRead)
                               .setProjection (driver::DocumentBuilder().append ("searchableTokens", 1).append ("_id", 0).build());

            // The set sorts the tokens and drops repeats, since many documents can share a word.
            std::set<juce::String> found;
            auto cursor = sounds.find (filter, options);
            for (auto& document : cursor)
            {
                // Leaves only the document loop; the words found so far still become the
                // suggestions.
                if (threadShouldExit())
                    break;
                for (auto& token : document["searchableTokens"].getArrayElements())
                {
                    const juce::String text (juce::CharPointer_UTF8 (token.asStringOr ("").c_str()));
                    // A document comes back with all its tokens, so the prefix is tested again:
                    // for "ki", a document with "kick" and "drum" adds only "kick".
                    if (text.startsWith (prefix))
                        found.insert (text);
                }
            }

            // The smallest suggestions are the ones shown first.
            suggestions.clearQuick();
            for (auto& text : found)
            {
                if (suggestions.size() == maxSuggestions)
                    break;
                suggestions.add (text);
            }
        }
    }
    catch (const std::exception&)
    {
        // The previous suggestions stay; the owner still hears that the run ended.
    }
    // Sent outside the try block so that a failed run reports too; AutocompleteRequests stays busy
    // until it arrives.
    sendChangeMessage();
}
