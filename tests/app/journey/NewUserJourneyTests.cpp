// A new user's first session with the real application and its database
// server: a folder of WAV, AIFF and FLAC files is imported through the
// import panel, the results show them under the "Import" tag, a search
// finds one, it plays, an edit in the file-info panel is written into the
// file (every other chunk kept) and an export writes a converted copy
// beside it.

#include "JourneySupport.h"
#include "support/DisplayTest.h"

#include "platform/process/ProcessScanner.h"

namespace orvanta::test::journey
{
namespace
{
bool sameBody (const Chunk& a, const Chunk& b) { return a.code == b.code && a.length == b.length && a.body == b.body; }

const Chunk* findChunk (const std::vector<Chunk>& chunks, const juce::String& code)
{
    for (const auto& chunk : chunks)
        if (chunk.code == code)
            return &chunk;
    return nullptr;
}

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace

TEST (NewUserJourney, ImportSearchPlayEditAndExportAGeneratedLibrary)
{
    ORVANTA_SKIP_WITHOUT_DISPLAY();
    ScopedMachineLock displayLock { "x11-display-focus" };
    JourneyApplication user;
    ASSERT_TRUE (user.start (freePortRange())) << "the application never became ready";

    const auto library = makeTempFolder ("My Sounds");
    const auto files = writeLibrary (library);
    ASSERT_EQ (files.size(), (int) librarySounds().size());
    const auto wav = fileOf (library, 0);
    const auto chunksBefore = readChunks (wav);
    const auto audioBefore = decodeWhole (wav);
    ASSERT_TRUE (audioBefore.has_value());
    ASSERT_NE (findChunk (chunksBefore, "LIST"), nullptr) << "the generated file has the chunks a rewrite must keep";
    ASSERT_NE (findChunk (chunksBefore, "cue "), nullptr);

    // The folder, dragged over the window, goes in through the import panel
    // into a new collection.
    ASSERT_TRUE (user.importThroughPanel (library, "Field Recordings", true));
    ASSERT_TRUE (user.waitForResults (3)) << user.main().getSearchManager().getNumResults() << " results";
    auto& main = user.main();
    for (const auto& file : files)
        EXPECT_TRUE (user.resultFileNames().contains (file.getFileName())) << file.getFileName();
    EXPECT_TRUE (user.showsFilterTag ("Import")) << "the results are narrowed to the import";
    EXPECT_FALSE (main.getImportPanel().isVisible());

    // The collection the import made is in the tree, and once the tree has
    // been refreshed the results are still those of the import.
    auto* root = main.getCollectionsPanel().getTree().getRootCollectionItem();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (pumpUntil (
        [&]
        {
        bool found = false;
        std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& node)
        {
            found = found || node.getProperty (CollectionInfoFields::name).toString() == "Field Recordings";
            for (const auto& child : node)
                walk (child);
        };
        walk (main.getCollectionsPanel().getTree().getRootCollectionItem()->getNode());
        return found;
        },
        10000))
        << "the new collection is in the collections panel";
    // The collection cache reports a change (as after each sync): the tree
    // is reloaded.
    main.getCollectionCache()->sendSynchronousChangeMessage();
    pumpPostedMessages();
    EXPECT_TRUE (user.showsFilterTag ("Import")) << "a refresh of the tree keeps the import's results";
    EXPECT_EQ (main.getSearchManager().getNumResults(), 3);

    // A search finds one of them.
    user.search ("thunder");
    ASSERT_TRUE (user.waitForResults (1)) << main.getSearchManager().getNumResults() << " results";
    EXPECT_EQ (user.resultFileNames()[0], wav.getFileName());

    // It loads and plays.
    ASSERT_TRUE (user.selectAndLoad (0));
    EXPECT_EQ (main.getSoundLoader().getCurrentFilePath(), wav.getFullPathName());
    EXPECT_TRUE (user.play()) << "the device was given no sound";
    user.stopPlaying();

    // An edit in the file-info panel, written into the file.
    const juce::String edited { "Thunder over the valley, edited" };
    ASSERT_TRUE (user.editField (SoundFields::description, edited));
    ASSERT_TRUE (user.writeMetadataIntoFiles()) << "the write batch never ended";
    ASSERT_TRUE (pumpUntil ([&] { return metadataValue (wav, "bwav description") == edited; }, 10000))
        << "the file's description: " << metadataValue (wav, "bwav description");

    const auto chunksAfter = readChunks (wav);
    for (const auto& before : chunksBefore)
    {
        const auto* after = findChunk (chunksAfter, before.code);
        ASSERT_NE (after, nullptr) << "chunk " << before.code << " lost";
        if (before.code != "bext" && before.code != "iXML")
        {
            EXPECT_TRUE (sameBody (before, *after)) << "chunk " << before.code << " changed";
        }
    }
    const auto* ixml = findChunk (chunksAfter, "iXML");
    ASSERT_NE (ixml, nullptr);
    EXPECT_TRUE (ixml->body.toString().contains (edited)) << "the iXML chunk carries the edit too";
    const auto audioAfter = decodeWhole (wav);
    ASSERT_TRUE (audioAfter.has_value()) << "the rewritten file no longer decodes";
    EXPECT_TRUE (sameAudio (*audioBefore, *audioAfter)) << "the audio changed";

    // The export: an AIFF copy at 44.1 kHz beside the file.
    user.startExport (library, 2, 44100);
    const auto exported = user.waitForExport();
    ASSERT_EQ (exported.size(), 1) << "the export never ended";
    const auto copy = exported[0];
    EXPECT_EQ (copy.getParentDirectory(), library);
    EXPECT_EQ (copy.getFileExtension(), ".aiff");
    EXPECT_EQ (copy.getFileNameWithoutExtension(), wav.getFileNameWithoutExtension());
    auto reader = openReader (copy);
    ASSERT_NE (reader, nullptr) << "the copy does not open";
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    const auto decoded = decodeWhole (copy);
    ASSERT_TRUE (decoded.has_value()) << "the copy does not decode";
    EXPECT_NEAR ((double) decoded->getNumSamples(), 44100.0, 441.0) << "a second of sound at the new rate";
    EXPECT_GT (decoded->getMagnitude (0, decoded->getNumSamples()), 0.1f);
    EXPECT_TRUE (decodeWhole (wav).has_value()) << "the source is left as it was";

    // The quit ends once the server has gone: none serves this data folder.
    const auto dataFolder = ResourceUtilities::getDatabaseFolder();
    EXPECT_TRUE (user.quit());
    ProcessScanner::Criteria criteria;
    criteria.executableName = "mongod";
    criteria.dataFolder = dataFolder.getFullPathName().toStdString();
    EXPECT_TRUE (ProcessScanner::findMatching (criteria).empty()) << "a server of this home still runs";
}
} // namespace orvanta::test::journey
