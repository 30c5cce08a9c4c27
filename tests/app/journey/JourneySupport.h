#pragma once

// What the journey tests share: a library of generated sounds, an audio
// device that plays into nothing, readers for what a file holds, and the
// real application driven through its panels and commands the way a user
// drives them.

#include "app/CommandIds.h"
#include "app/SilentOutputDevice.h"
#include "app/VeskComponentFixture.h"
#include "core/OptionKeys.h"
#include "core/SoundFields.h"
#include "database/store/SoundStore.h"
#include "library/formats/ChunkAudioFormatReader.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "ui/results/FilterTag.h"

#include <atomic>
#include <thread>

namespace orvanta::test::journey
{
//==============================================================================
// The generated library.

// One second of a tone per file, each format written by its own writer.
struct LibrarySound
{
    juce::String name; // the file name without extension; a word of it is searched for
    juce::String extension;
    double sampleRate;
    int bitDepth;
};

inline const std::vector<LibrarySound>& librarySounds()
{
    static const std::vector<LibrarySound> sounds { { "Thunder Roll Distant", ".wav", 48000.0, 24 },
                                                    { "Rain Loop Gentle", ".aiff", 44100.0, 16 },
                                                    { "Bird Chirp Morning", ".flac", 48000.0, 16 } };
    return sounds;
}

inline const juce::String originalDescription { "Thunder far away" };

inline std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
{
    if (extension == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    return std::make_unique<juce::FlacAudioFormat>();
}

// The WAV file carries a broadcast-wave chunk, an INFO list and a cue
// point besides its audio, so that a rewrite has chunks to keep.
inline bool writeSound (const juce::File& file, const LibrarySound& sound, float frequency, double seconds = 1.0)
{
    juce::StringPairArray metadata;
    if (sound.extension == ".wav")
    {
        metadata = juce::WavAudioFormat::createBWAVMetadata (originalDescription, "Journey Recorder", "JR-0001", juce::Time (2024, 4, 2, 9, 30), 0,
                                                             "A=PCM,F=48000,W=24,M=stereo");
        metadata.set (juce::WavAudioFormat::riffInfoArtist, "Field Recordist");
        metadata.set (juce::WavAudioFormat::riffInfoComment, "Recorded on the hill");
        metadata.set ("NumCuePoints", "1");
        metadata.set ("Cue0Identifier", "1");
        metadata.set ("Cue0Offset", "12000");
    }

    auto format = formatFor (sound.extension);
    auto out = file.createOutputStream();
    if (out == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out.get(), sound.sampleRate, 2, sound.bitDepth, metadata, 0));
    if (writer == nullptr)
        return false;
    out.release();

    const int length = (int) (sound.sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.3f * std::sin (juce::MathConstants<float>::twoPi * frequency * (float) i / (float) sound.sampleRate));
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

// Writes the library's sounds into the folder, the first one `firstSeconds`
// long, the others one second.
inline juce::Array<juce::File> writeLibrary (const juce::File& folder, double firstSeconds = 1.0)
{
    folder.createDirectory();
    juce::Array<juce::File> files;
    float frequency = 220.0f;
    for (const auto& sound : librarySounds())
    {
        auto file = folder.getChildFile (sound.name + sound.extension);
        if (writeSound (file, sound, frequency, files.isEmpty() ? firstSeconds : 1.0))
            files.add (file);
        frequency *= 1.5f;
    }
    return files;
}

// A folder of plain one-second WAV files, for an import that takes a while.
inline juce::Array<juce::File> writeFillers (const juce::File& folder, int count)
{
    folder.createDirectory();
    juce::Array<juce::File> files;
    const LibrarySound filler { {}, ".wav", 44100.0, 16 };
    for (int i = 0; i < count; ++i)
    {
        auto file = folder.getChildFile ("Filler " + juce::String (i) + ".wav");
        if (writeSound (file, filler, 300.0f + (float) i))
            files.add (file);
    }
    return files;
}

inline juce::File fileOf (const juce::File& folder, int index)
{
    const auto& sound = librarySounds()[(size_t) index];
    return folder.getChildFile (sound.name + sound.extension);
}

//==============================================================================
// Reading files back.

inline std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    static juce::AudioFormatManager manager;
    static const bool registered = []
    {
        formats::ChunkFormatRegistry::registerFormats (manager);
        return true;
    }();
    juce::ignoreUnused (registered);
    return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file));
}

// Decodes the whole file; empty when it cannot be opened or read to its end.
inline std::optional<juce::AudioBuffer<float>> decodeWhole (const juce::File& file)
{
    auto reader = openReader (file);
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return std::nullopt;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true))
        return std::nullopt;
    return buffer;
}

// A chunk of a file: its code and its body (for the audio chunks, whose
// bodies the capture leaves in the file, the body's length only).
struct Chunk
{
    juce::String code;
    juce::MemoryBlock body;
    juce::int64 length = 0;
};

inline std::vector<Chunk> readChunks (const juce::File& file)
{
    std::vector<Chunk> chunks;
    auto reader = openReader (file);
    auto* chunkReader = formats::ChunkAudioFormatReader::asChunkReader (reader.get());
    if (chunkReader == nullptr)
        return chunks;
    chunkReader->rescanChunks (false);
    for (const auto& entry : chunkReader->metadataChunks.chunks)
        chunks.push_back ({ entry->getCodeString(), entry->bodyHeld ? entry->data : juce::MemoryBlock(),
                            entry->bodyHeld ? (juce::int64) entry->data.getSize() : entry->sourceLength });
    return chunks;
}

inline juce::String metadataValue (const juce::File& file, const juce::String& key)
{
    auto reader = openReader (file);
    return reader != nullptr ? reader->metadataValues.getValue (key, {}) : juce::String();
}

//==============================================================================
// The application, driven the way a user drives it.

// Points the home and the XDG folders at the folder (a later run of the
// application finds there what an earlier one left).
inline void useHome (const juce::File& home)
{
    home.createDirectory();
    const auto path = home.getFullPathName();
    ::setenv ("HOME", path.toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", (path + "/.config").toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", (path + "/.local/share").toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", (path + "/.cache").toRawUTF8(), 1);
}

// Makes the application with the sign-in services, starts it, and points
// its database server at a private copy on the ports [firstPort,
// firstPort + 3) and its output at a device that plays into the meter.
// The main component, or null.
inline VeskComponent* startApplication (std::unique_ptr<VeskApplication>& app, std::unique_ptr<ShellServices> services, int firstPort, OutputMeter& meter)
{
    app = std::make_unique<VeskApplication> (std::move (services), nullptr);
    app->initialise ({});
    auto* component = dynamic_cast<VeskComponent*> (app->getWorkspace());
    if (component == nullptr)
        return nullptr;

    auto& server = component->getDatabase().getServerProcess();
    server.setExecutable (privateServerCopy());
    server.setProductProcessWord ({});
    server.setPortRange (firstPort, firstPort + 3);

    auto& devices = app->getDeviceManager();
    devices.addAudioDeviceType (std::make_unique<SilentDeviceType> (meter));
    devices.setCurrentAudioDeviceType ("Silent", true);
    return component;
}

// The files of the result rows, by name.
inline juce::StringArray resultFileNames (VeskComponent& component)
{
    juce::StringArray names;
    for (const auto& sound : component.getSearchManager().getResultsCopy())
        names.add (juce::File (sound.getProperty (SoundFields::filePath).toString()).getFileName());
    return names;
}

// The folder dropped on the import panel's drop area (the panel shown by a
// drag over the window, or by the import command): the question that the
// drop brings up, or null.
inline ImportFilesComponent* dropOnImportPanel (VeskComponent& component, const juce::File& folder, bool dragOverTheWindow)
{
    const juce::StringArray dropped { folder.getFullPathName() };
    if (dragOverTheWindow)
        component.fileDragEnter (dropped, component.getWidth() / 2, component.getHeight() / 2);
    else
        component.performCommand (CommandIds::import);
    auto& panel = component.getImportPanel();
    if (! panel.isVisible())
    {
        ADD_FAILURE() << "the import panel did not show";
        return nullptr;
    }

    auto& dropArea = panel.getTargetComponent();
    const auto centre = dropArea.getLocalBounds().getCentre();
    dropArea.fileDragEnter (dropped, centre.x, centre.y);
    dropArea.filesDropped (dropped, centre.x, centre.y);

    auto& question = panel.getFilesComponent();
    if (! question.isVisible() || dropArea.isVisible())
    {
        ADD_FAILURE() << "the drop did not bring up the question";
        return nullptr;
    }
    return &question;
}

class JourneyApplication
{
public:
    // Starts the application on the current home, signed in, its server a
    // private copy on the ports [firstPort, firstPort + 3); true once the
    // database has come up and start-up has ended.
    bool start (int firstPort)
    {
        useOwnRuntimeFolder();
        Options::setValue ("IsFirstLaunch", "0");
        Options::setValue ("DefaultRenderer", "Software Renderer");
        Options::setBool (OptionKeys::AutoplayEnabled, false);
        Options::setBool (OptionKeys::FollowSystemOutputDevice, false);

        auto s = std::make_unique<SignInServices>();
        services = s.get();
        component = startApplication (app, std::move (s), firstPort, meter);
        if (component == nullptr)
            return false;

        // The sign-in flow: the splash first, then the signed-in user.
        component->showSplash();
        services->report (ShellServices::signedInOffline);
        return pumpUntil ([this] { return component->getDatabase().getInitState() == InitState::initStateCompleted; }, 60000)
               && pumpUntil ([this] { return component->isMainWindowInitialised(); }, 20000);
    }

    // The quit a user asks for: ends once the server has stopped.
    bool quit()
    {
        if (app == nullptr)
            return true;
        app->systemRequestedQuit();
        const bool ended = pumpUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }, 40000);
        app->shutdown();
        app = nullptr;
        component = nullptr;
        return ended;
    }

    ~JourneyApplication()
    {
        if (app != nullptr)
            app->shutdown();
    }

    VeskComponent& main() { return *component; }

    //==============================================================================
    // Import: the panel shows (the folder dragged over the window, or the
    // import command), the folder is dropped on its drop area, a new
    // collection is named and "Import" is clicked.
    bool importThroughPanel (const juce::File& folder, const juce::String& collectionName, bool dragOverTheWindow = false)
    {
        auto* question = dropOnImportPanel (*component, folder, dragOverTheWindow);
        if (question == nullptr)
            return false;
        question->getNewToggle().setToggleState (true, juce::sendNotification);
        question->getNameEditor().setText (collectionName, true);
        question->getImportButton().triggerClick();
        return pumpUntil ([this] { return component->getScanProgressDialog() != nullptr; }, 5000) || failed ("no scan started");
    }

    // The count the scan dialog shows (0 while none is shown).
    int scannedCount()
    {
        auto* dialog = component->getScanProgressDialog();
        auto* label = dialog != nullptr && dialog->isVisible() ? dialog->getLoadingLabel() : nullptr;
        return label != nullptr ? label->getText().getIntValue() : 0;
    }

    // The results list the given number of sounds, each row a sound.
    bool waitForResults (int count, int timeoutMs = 60000)
    {
        return pumpUntil ([&]
                          { return component->getSearchManager().getNumResults() == count && component->getResultsPanel().getTable().getNumRows() == count; },
                          timeoutMs);
    }

    // The run whose sounds the results are narrowed to (empty for none):
    // each finished import narrows them to its own.
    juce::String shownImport()
    {
        for (const auto& filter : component->getSearchManager().getQuery().filters)
            if (filter.kind == SearchFilter::transaction && ! filter.values.isEmpty())
                return filter.values[0];
        return {};
    }

    bool showsFilterTag (const juce::String& label)
    {
        auto& tags = component->getResultsPanel().getFilterTags();
        for (int i = 0; i < tags.getNumTags(); ++i)
            if (tags.getTag (i)->values.contains (label))
                return true;
        return false;
    }

    juce::StringArray resultFileNames() { return journey::resultFileNames (*component); }

    // Types into the search box and presses Return.
    void search (const juce::String& text)
    {
        component->performCommand (CommandIds::search);
        auto& editor = component->getSearchField().getEditor();
        editor.setText (text, true);
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    // Selects the row (as a click does) and waits until its file is loaded.
    bool selectAndLoad (int row)
    {
        component->getResultsPanel().getTable().selectRow (row);
        auto& loader = component->getSoundLoader();
        return pumpUntil ([&] { return loader.getCurrentClip() != nullptr && loader.getCurrentClip()->isReady(); }, 15000);
    }

    // The play command; true once the device has been given sound.
    bool play()
    {
        meter.peak = 0.0f;
        component->performCommand (CommandIds::play);
        return pumpUntil ([this] { return component->getTransport().isPlaying() && meter.peak.load() > 0.01f; }, 10000);
    }

    void stopPlaying()
    {
        if (component->getTransport().isPlaying())
            component->performCommand (CommandIds::play);
    }

    // A double-click on the field's row in the file-info panel, the text
    // typed, and Return: the edit is written to the sound's record.
    bool editField (const juce::Identifier& field, const juce::String& text)
    {
        auto& panel = component->getMetaDataPanel();
        if (! pumpUntil ([&] { return panel.isShowingSounds(); }, 5000))
            return failed ("the file-info panel shows no sound");
        auto* row = panel.findEntryForColumn (SoundStore::columnIdOf (field));
        if (row == nullptr || ! row->isEditable())
            return failed ("no editable row for " + field.toString());
        row->onEditRequested (row);
        auto& editor = panel.getEditor();
        if (! editor.isVisible())
            return failed ("the editor did not open");
        editor.setText (text, true);
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // answered through a posted message
        return pumpUntil ([&] { return ! editor.isVisible(); }, 5000);
    }

    // "Embed metadata for selected...", then "Confirm"; true once the batch
    // has ended.
    bool writeMetadataIntoFiles()
    {
        batchesEnded = 0;
        component->getDatabase().getBatchFinished().addChangeListener (&batchListener);
        component->performCommand (CommandIds::embedMetadata);
        auto* confirm = component->getMessageDialog().getSecondaryButton();
        const bool confirmed = confirm != nullptr && confirm->getButtonText() == "Confirm";
        if (confirmed)
            confirm->triggerClick();
        const bool ended = confirmed && pumpUntil ([this] { return batchesEnded > 0; }, 20000);
        component->getDatabase().getBatchFinished().removeChangeListener (&batchListener);
        return ended;
    }

    // The send to a folder on disk, into the folder, as the format and rate
    // (the destination popup's choices), then the send command.
    void startExport (const juce::File& folder, int formatId, int sampleRate)
    {
        auto& exporter = component->getExportController();
        component->performCommand (CommandIds::sendToFolder);
        exporter.setAutoFindPath (false);
        exporter.setExportPath (folder.getFullPathName());
        exporter.setTransferSampleRate (juce::String (sampleRate));
        exporter.setTransferBitDepth ("16");
        Options::setValue (OptionKeys::TransferFormat, juce::String (formatId));
        exportListener.completed.clear();
        exportListener.failed = false;
        exporter.addListener (&exportListener);
        component->performCommand (CommandIds::send);
    }

    // The files the export reported done; empty on failure or time-out.
    juce::Array<juce::File> waitForExport()
    {
        auto& exporter = component->getExportController();
        pumpUntil ([this] { return ! exportListener.completed.isEmpty() || exportListener.failed; }, 30000);
        exporter.removeListener (&exportListener);
        return exportListener.completed;
    }

    OutputMeter meter;

private:
    static bool failed (const juce::String& why)
    {
        ADD_FAILURE() << why;
        return false;
    }

    struct ExportListener : public ExportController::Listener
    {
        void exportCompleted (juce::Array<juce::File> files) override { completed = files; }
        void exportFailedWithError (int, int) override { failed = true; }
        void exportCanceled() override { failed = true; }
        juce::Array<juce::File> completed;
        bool failed = false;
    };

    struct BatchListener : public juce::ChangeListener
    {
        explicit BatchListener (int& c)
            : count (c)
        {
        }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    };

    std::unique_ptr<VeskApplication> app;
    SignInServices* services = nullptr;
    VeskComponent* component = nullptr;
    ExportListener exportListener;
    int batchesEnded = 0;
    BatchListener batchListener { batchesEnded };
};
} // namespace orvanta::test::journey
