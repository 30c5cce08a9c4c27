/*
 * Builds the metadata record of one audio file and writes the log of what a scan left out.
 * createMetadataWithFile copies the tags found in the file into a property tree, sets the facts
 * about the file itself on top, and has validateMetadata check the text before the search fields
 * are made. Later steps overwrite earlier ones, so their order decides which value wins. A file
 * that cannot be opened, or whose path is not valid UTF-8, yields no sound.
 */
#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "library/formats/ChunkText.h"
#include "library/formats/PositionalFileInputStream.h"
#include "library/metadata/BEXTReader.h"
#include "library/metadata/iXMLReader.h"
#include "scan/VeskScanner.h"

#include <utf8.h>

#include <string>

namespace
{
void copyProperties (const juce::ValueTree& from, juce::ValueTree& to)
{
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        const auto name = from.getPropertyName (i);
        to.setProperty (name, from.getProperty (name), nullptr);
    }
}

juce::var singleTextArray (const juce::String& text)
{
    juce::Array<juce::var> a;
    a.add (text);
    return a;
}

juce::var textArray (const juce::StringArray& texts)
{
    juce::Array<juce::var> a;
    for (const auto& t : texts)
        a.add (t);
    return a;
}

const juce::String builderPrefix ("VeskScanner::createMetadataWithFile:");

// The text's bytes with every line break as CR LF (an existing CR LF kept).
// Worked on byte by byte: the values of invalid fields are logged as read,
// and juce::String's character walk misplaces positions after bytes of no
// valid UTF-8.
std::string withCrLf (const juce::String& text)
{
    std::string out;
    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        // The last byte written tells a bare LF from the end of a CR LF: "a\nb\r\n" becomes
        // "a\r\nb\r\n", and a lone CR stays as it is.
        if (*p == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        out += *p;
    }
    return out;
}
} // namespace

VeskScanner::ScanResult VeskScanner::createMetadataWithFile (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                             const juce::StringArray& multimonoFiles, const ScanContext& context)
{
    namespace F = SoundFields;
    ScanResult result;
    // A ValueTree is a handle to shared data, so on an update the writes below change the caller's
    // existing tree itself, and properties not set here survive.
    auto tree = context.isUpdate && context.existing.isValid() ? context.existing : juce::ValueTree ("Metadata Values");
    const auto fileName = file.getFileName();

    std::unique_ptr<juce::AudioFormatReader> reader (formats::createReaderForFile (formatManager, file));
    if (reader == nullptr)
    {
        // Nothing has been written to the tree yet, so a failed open leaves an existing record as
        // it was.
        VeskLogger::getInstance().logError (builderPrefix, "Could not load reader for file: " + fileName);
        return result;
    }
    VeskLogger::getInstance().logDebug (builderPrefix, "Creating metadata with file: " + fileName);

    const auto& values = reader->metadataValues;
    copyProperties (BEXTReader (values).tree, tree);
    if (formats::findMetadataKey (values, "iXML", false) >= 0)
    {
        const auto& xml = formats::metadataText (values, "iXML");
        tree.setProperty (F::iXML, xml, nullptr);
        // iXML comes after BEXT, so where both supply a field, the iXML value stays.
        copyProperties (iXMLReader (xml).tree, tree);
    }

    const auto path = file.getFullPathName();
    const auto rate = static_cast<int> (reader->sampleRate);
    const bool isMultimono = multimonoFiles.size() >= 2;
    // An update sets no identity, time of adding or collection membership: these are left to the
    // existing record.
    if (! context.isUpdate)
        tree.setProperty (F::veskUUID, juce::Uuid().toString(), nullptr);
    tree.setProperty (F::filename, fileName, nullptr);
    tree.setProperty (F::filename_normalized, fileName.toLowerCase(), nullptr);
    tree.setProperty (F::filePath, path, nullptr);
    tree.setProperty (F::filePath_normalized, path.toLowerCase(), nullptr);
    tree.setProperty (F::dirty, 0, nullptr);
    tree.setProperty (F::maintenanceTransaction, context.maintenanceTransaction, nullptr);
    if (! context.isUpdate)
        tree.setProperty (F::timeAdded, context.time, nullptr);
    tree.setProperty (F::timeModified, context.time, nullptr);
    tree.setProperty (F::fileModified, file.getLastModificationTime().toMilliseconds(), nullptr);
    tree.setProperty (F::userId, context.userId, nullptr);
    if (! context.isUpdate)
    {
        tree.setProperty (F::userLib, singleTextArray (context.collectionId), nullptr);
        if (context.addToCollectionsToSync)
            tree.setProperty (F::collectionsToSync, singleTextArray (context.collectionId), nullptr);
    }
    // Only `file` is opened, so the channels of a multimono group are counted by its files: six
    // files give 6, whatever the reader reports.
    tree.setProperty (F::channelNumber, isMultimono ? multimonoFiles.size() : static_cast<int> (reader->numChannels), nullptr);
    tree.setProperty (F::sampleRate, rate, nullptr);
    tree.setProperty (F::bitDepth, static_cast<int> (reader->bitsPerSample), nullptr);
    tree.setProperty (F::fileType, reader->getFormatName().replace (" file", ""), nullptr);
    // A rate of 0 leaves no usable quotient, so the duration is then 0.0; 480000 samples at 48000
    // give 10.0.
    tree.setProperty (F::durationSeconds, rate == 0 ? 0.0 : static_cast<double> (reader->lengthInSamples) / rate, nullptr);
    tree.setProperty (F::multimono, isMultimono ? 1 : 0, nullptr);
    tree.setProperty (F::multimonoFiles, textArray (multimonoFiles), nullptr);
    tree.setProperty (F::version, 13, nullptr);

    VeskSound sound;
    sound.tree = tree;
    result.invalidFields = validateMetadata (sound);
    // With an invalid path result.sound is left unset, while invalidFields still reports the
    // field. The search fields are made after validation so that they are built from repaired
    // text.
    if (! result.invalidFields.getAllKeys().contains (F::filePath.toString()))
    {
        sound.updateSearchableFields();
        result.sound = sound;
    }
    return result;
}

// Repairs string fields in place and returns their names with the text as read. Other values, such
// as the array in userLib, are passed over. Setting a property already present keeps the count and
// order, so the loop by index may write as it goes.
juce::StringPairArray VeskScanner::validateMetadata (VeskSound& sound)
{
    juce::StringPairArray invalid (true);
    auto& tree = sound.tree;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        if (! value.isString())
            continue;
        const auto text = value.toString();
        const std::string bytes (text.toRawUTF8());
        if (utf8::find_invalid (bytes.begin(), bytes.end()) == bytes.end())
            continue;
        invalid.set (name.toString(), text);
        // A path with replaced bytes would name a different file, so it is reported unrepaired and
        // the check ends here; the properties after it are not looked at.
        if (name == SoundFields::filePath)
            return invalid;
        try
        {
            std::string repaired;
            // A broken sequence becomes '?': the bytes 63 61 66 E9 20 78 turn into "caf? x".
            utf8::replace_invalid (bytes.begin(), bytes.end(), std::back_inserter (repaired), static_cast<uint32_t> ('?'));
            tree.setProperty (name, juce::String::fromUTF8 (repaired.data(), static_cast<int> (repaired.size())), nullptr);
        }
        catch (const std::exception&)
        {
            VeskLogger::getInstance().logError ("VeskScanner::validateMetadata:",
                                                "Invalid utf8 could not be fixed. FilePath: " + tree.getProperty (SoundFields::filePath).toString()
                                                    + " Field: " + name.toString() + " Value: " + text);
            tree.setProperty (name, juce::String(), nullptr);
        }
    }
    return invalid;
}

juce::String VeskScanner::formatLogSectionTime (juce::Time time)
{
    // The day and hour go through juce::String because the format codes would pad them: the time
    // reads 9:07:03, not 09:07:03.
    return juce::String (time.getDayOfMonth()) + time.formatted (" %b %Y ") + juce::String (time.getHours()) + time.formatted (":%M:%S");
}

juce::File VeskScanner::getSkippedFilesLog() { return ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("skippedfiles.log"); }

void VeskScanner::writeSkippedFilesLog (const juce::File& log, const juce::StringArray& skippedFiles, const juce::StringArray& invalidMetadataLines)
{
    const juce::String pieces[] = {
        "////////// " + formatLogSectionTime (juce::Time::getCurrentTime()) + " //////////\n",
        skippedFiles.joinIntoString ("\n"),
        "\n",
        "======= Files With Invalid Metadata Fields =======\n",
        invalidMetadataLines.joinIntoString ("\n"),
        "\n",
    };
    log.getParentDirectory().createDirectory();
    for (const auto& piece : pieces)
    {
        // A stream starts at the end of an existing file, so earlier sections stay. Each piece has
        // its own stream, closed before the next one opens, and a failed open loses that piece
        // alone.
        juce::FileOutputStream out (log, 16384);
        if (! out.openedOk())
            continue;
        const auto bytes = withCrLf (piece);
        out.write (bytes.data(), bytes.size());
    }
}
