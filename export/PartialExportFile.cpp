/*
 * Gives an export a uniquely named hidden file beside its output and a small record, named by the
 * same id, that holds that file's path. The constructor only chooses the name and writes the
 * record; the renderer creates the file, and moveIntoPlace then renames it. The destructor clears
 * up whatever is left, and removeLeftovers does the same from the records alone after a run that
 * never reached its destructor.
 */
#include "export/PartialExportFile.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

#include <unistd.h>

namespace
{
const juce::String marker (".export-");
constexpr int idDigits = 16;
constexpr int defaultNameLimit = 255;

juce::String newId()
{
    const auto value = (juce::uint64) juce::Random::getSystemRandom().nextInt64();
    // The hex text has no leading zeros, so it is padded: isPartialName accepts exactly 16 digits.
    return juce::String::toHexString (value).paddedLeft ('0', idDigits);
}

// The longest start of the text whose UTF-8 form takes at most maxBytes.
juce::String prefixWithin (const juce::String& text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    int bytes = 0;
    auto p = text.getCharPointer();
    const auto start = p;
    while (! p.isEmpty())
    {
        const auto width = (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);
        // Tested before the step, so a character is kept whole or dropped: "aé" within 2 bytes
        // gives "a", since é needs two more.
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        ++p;
    }
    return juce::String (start, p);
}
} // namespace

PartialExportFile::PartialExportFile (const juce::File& outputFile)
    : output (outputFile)
{
    const auto id = newId();
    const auto folder = output.getParentDirectory();
    file = folder.getChildFile (nameFor (output.getFileName(), id, nameLimitOf (folder)));

    const auto records = getRecordsFolder();
    record = records.getChildFile (id);
    if (records.createDirectory().failed() || ! record.replaceWithText (file.getFullPathName()))
    {
        VeskLogger::getInstance().logWarning ("PartialExportFile:", "Could not record " + file.getFullPathName());
        // The export goes on without a record; the empty File tells the destructor there is none
        // to delete.
        record = juce::File();
    }
}

PartialExportFile::~PartialExportFile()
{
    // The file goes before its record, so an interruption between the two still leaves a path to
    // it.
    if (! moved)
        file.deleteFile();
    if (record != juce::File())
        record.deleteFile();
}

void PartialExportFile::discard() { file.deleteFile(); }

bool PartialExportFile::moveIntoPlace()
{
    moved = file.moveFileTo (output);
    return moved;
}

juce::String PartialExportFile::nameFor (const juce::String& outputName, const juce::String& id, int nameLimitBytes)
{
    const int dot = outputName.lastIndexOfChar ('.');
    const auto extension = dot > 0 ? outputName.substring (dot) : juce::String();
    const auto stem = dot > 0 ? outputName.substring (0, dot) : outputName;
    const auto tail = marker + id + extension;
    // For a limit of 255 and ".wav", the tail takes 8 + 16 + 4 = 28 bytes and the leading dot 1,
    // leaving 226 for the stem.
    const int room = nameLimitBytes - 1 - (int) tail.getNumBytesAsUTF8();
    return "." + prefixWithin (stem, room) + tail;
}

bool PartialExportFile::isPartialName (const juce::String& name)
{
    if (! name.startsWithChar ('.'))
        return false;
    // The last marker counts, because the output's own stem may contain one too.
    const int at = name.lastIndexOf (marker);
    if (at < 1)
        return false;
    const auto rest = name.substring (at + marker.length());
    const auto id = rest.substring (0, idDigits);
    const auto extension = rest.substring (idDigits);
    return id.length() == idDigits && id.containsOnly ("0123456789abcdef")
           && (extension.isEmpty() || (extension.startsWithChar ('.') && extension.lastIndexOfChar ('.') == 0 && ! extension.containsChar ('/')));
}

int PartialExportFile::nameLimitOf (const juce::File& folder)
{
    // pathconf gives -1 on failure or when there is no limit; both fall back to 255.
    const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit > 0 ? (int) juce::jmin<long> (limit, 4096) : defaultNameLimit;
}

int PartialExportFile::removeLeftovers (const juce::File& recordsFolder)
{
    int removed = 0;
    for (const auto& entry : recordsFolder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto path = entry.loadFileAsString().trim();
        if (juce::File::isAbsolutePath (path))
        {
            const juce::File partial (path);
            // The name check keeps a damaged or foreign record from deleting an ordinary file.
            if (isPartialName (partial.getFileName()) && partial.existsAsFile() && partial.deleteFile())
            {
                VeskLogger::getInstance().logInfo ("PartialExportFile::removeLeftovers:", "Removed the partial file of an interrupted export: " + path);
                ++removed;
            }
        }
        // The record goes even when nothing was deleted, so each is tried once.
        entry.deleteFile();
    }
    return removed;
}

juce::File PartialExportFile::getRecordsFolder() { return ResourceUtilities::getAppDataFolder().getChildFile (".ExportsInProgress"); }
