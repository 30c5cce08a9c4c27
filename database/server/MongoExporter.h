#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Exports the sounds that a search filter finds to a CSV file with the
// server's export tool, then gives the file a header of display names.
// Runs on the calling thread until the tool has ended.
class MongoExporter
{
public:
    struct Request
    {
        juce::File target;
        juce::String databaseName;
        int port = 0;
        juce::String collectionName { "sounds" };
        // The titles of the results table's visible columns after the
        // left-most one, in display order (used when shownColumnsOnly).
        juce::StringArray shownColumnTitles;
        bool shownColumnsOnly = true;
        // The search filter as JSON, passed to the tool unchanged.
        juce::String queryJson;
    };

    // Called with 0 before the tool runs, 0.5 when it has ended and 1 when
    // the final file is written.
    using Progress = std::function<void (double)>;

    // True when the final file was written and the temporary file removed.
    // tool: the export tool (empty: "mongoexport" of the resources folder).
    static bool exportToFile (const Request& request, const Progress& progress = {}, const juce::File& tool = {});

    // "veskUUID" first, then the chosen fields that are neither "_id" nor internal.
    static juce::String buildFieldList (const Request& request);

    // Writes target: the header line of temporaryFile with each field
    // identifier replaced by its display name (an identifier without one
    // stays), then the rest of temporaryFile unchanged; deletes temporaryFile.
    static bool writeFinalFile (const juce::File& target, const juce::File& temporaryFile);

    static juce::File getTemporaryFile (const juce::File& target) { return target.getSiblingFile (target.getFileName() + "_tmp"); }
};
