/*
 * Turns a search filter into a CSV file in two stages: exportToFile lets the export tool write to
 * a temporary file beside the target, then writeFinalFile swaps the header for display names and
 * moves the result into place. Both ends rest on the sound field schema, read from title to
 * identifier when the field list is built and from identifier to title for the header.
 */
#include "database/server/MongoExporter.h"

#include "core/ResourceUtilities.h"
#include "core/SoundFieldInfo.h"
#include "core/VeskLogger.h"

namespace
{
const char* const exportPrefix = "MongoExporter::exportToFile:";

juce::String displayNameOf (const juce::String& identifier)
{
    // The first match in schema order wins, and an unmatched identifier comes back as it is, so
    // the header keeps one entry for each column.
    for (auto& info : getSoundFieldSchema())
        if (info.field.toString() == identifier)
            return info.displayName;
    return identifier;
}

// Gives an empty string for a title the schema does not have; buildFieldList skips those, so an
// unknown column is left out of the export.
juce::String identifierOfTitle (const juce::String& title)
{
    for (auto& info : getSoundFieldSchema())
        if (info.displayName == title)
            return info.field.toString();
    return {};
}
} // namespace

juce::String MongoExporter::buildFieldList (const Request& request)
{
    juce::StringArray chosen;
    if (request.shownColumnsOnly)
    {
        for (auto& title : request.shownColumnTitles)
            chosen.add (identifierOfTitle (title));
    }
    else
        chosen = getExportFieldNames();

    const auto internal = getInternalFieldNames();
    juce::StringArray fields { "veskUUID" };
    // Chosen fields of "name", "_id", "name" give "veskUUID,name": "_id" is filtered out and the
    // repeat is dropped. A chosen "veskUUID" is not listed twice either, since it is already in
    // the list.
    for (auto& id : chosen)
        if (id.isNotEmpty() && id != "_id" && ! internal.contains (id))
            fields.addIfNotAlreadyThere (id);
    return fields.joinIntoString (",");
}

bool MongoExporter::exportToFile (const Request& request, const Progress& progress, const juce::File& toolOverride)
{
    const auto tool = toolOverride == juce::File() ? ResourceUtilities::getResourcesFolder().getChildFile ("mongoexport") : toolOverride;
    if (tool.getFullPathName().isEmpty() || ! tool.existsAsFile() || request.queryJson.isEmpty())
        return false;

    // A file left by an earlier run must never pass for this run's output.
    const auto temporary = getTemporaryFile (request.target);
    if (temporary.exists() && ! temporary.deleteFile())
        return false;

    if (progress)
        progress (0.0);

    // Each argument is its own array entry, so the query JSON and paths with spaces reach the tool
    // whole.
    juce::StringArray arguments { tool.getFullPathName(),
                                  "--type=csv",
                                  "--port=" + juce::String (request.port),
                                  "--query",
                                  request.queryJson,
                                  "--fields",
                                  buildFieldList (request),
                                  "--db",
                                  request.databaseName,
                                  "--collection",
                                  request.collectionName,
                                  "--out",
                                  temporary.getFullPathName() };
    auto& log = VeskLogger::getInstance();
    log.logDebug (exportPrefix, arguments.joinIntoString (","));

    juce::ChildProcess process;
    if (! process.start (arguments))
    {
        log.logError (exportPrefix, "Failed to export CSV");
        return false;
    }
    // Reading the output lasts until the tool closes it and keeps the pipe from filling up.
    // Waiting first could leave the tool blocked on a full pipe and this thread blocked on the
    // tool.
    log.logDebug (exportPrefix, process.readAllProcessOutput());
    process.waitForProcessToFinish (-1);
    const auto exitCode = process.getExitCode();
    if (progress)
        progress (0.5);
    // A failed run may have written some rows already, so its file is deleted and the target stays
    // untouched.
    if (exitCode != 0)
    {
        log.logError (exportPrefix, "Failed to export CSV: the export tool ended with code " + juce::String ((int) exitCode));
        temporary.deleteFile();
        return false;
    }

    const bool written = writeFinalFile (request.target, temporary);
    if (written && progress)
        progress (1.0);
    return written;
}

bool MongoExporter::writeFinalFile (const juce::File& target, const juce::File& temporaryFile)
{
    if (temporaryFile.getFullPathName().isEmpty() || temporaryFile.isDirectory())
        return false;

    bool ok = false;
    {
        juce::FileInputStream in (temporaryFile);
        if (! in.openedOk())
            return false;

        // The header line, without its line ending.
        juce::MemoryOutputStream headerBytes;
        // Reading single bytes stops the stream right after the first line feed, so the later copy
        // starts exactly at the first data row.
        while (! in.isExhausted())
        {
            const auto c = in.readByte();
            if (c == '\n')
                break;
            headerBytes.writeByte (c);
        }
        juce::StringArray tokens;
        // Commas inside double quotes do not split a field, and a trailing carriage return is cut
        // off so that the last identifier still matches the schema.
        tokens.addTokens (headerBytes.toString().trimCharactersAtEnd ("\r"), ",", "\"");
        juce::StringArray names;
        for (auto& token : tokens)
            names.add (displayNameOf (token.unquoted()));

        // The new content goes to a second temporary file and replaces the target only when
        // complete, so a failed write leaves an existing target as it was.
        juce::TemporaryFile replacement (target);
        {
            juce::FileOutputStream out (replacement.getFile());
            if (out.openedOk())
            {
                out.writeText (names.joinIntoString (",") + "\n", false, false, nullptr);
                // The length of -1 copies all that is left of the input.
                out.writeFromInputStream (in, -1);
                out.flush();
                ok = out.getStatus().wasOk();
            }
        }
        // The output stream has been closed by the end of its block, so the finished file can be
        // moved over the target.
        ok = ok && replacement.overwriteTargetFileWithTemporary();
    }
    // The deletion stands first in the condition so that it runs even when writing failed; the
    // input stream is closed by then.
    return temporaryFile.deleteFile() && ok;
}
