/*
 * Imports CSV text through VeskCSVScanner into a test database and checks the stored sounds, the
 * skipped rows and the log. importText writes the text to a new file, runs the scanner on its own
 * thread and returns once that thread has ended, so a test can read the results straight away. The
 * Listener collects what the scanner reports and can ask it to cancel. Rows are matched to sounds
 * by UUID or by path, and changes are written in flushes of 5000 rows, which several tests cross
 * on purpose.
 */
#include "database/store/CollectionStoreFixture.h"
#include "platform/csv/CsvReader.h"
#include "scan/VeskCSVScanner.h"
#include "scan/VeskScanner.h"

#include <atomic>

namespace orvanta::test
{
namespace
{
// Shared between the importing thread and the test: the counters are atomic, and the string arrays
// are touched only under the lock, which the tests take before reading them.
class Listener : public VeskScanListener
{
public:
    void scanStarted (VeskBroadcaster*) override {}
    void progress (VeskBroadcaster*, const juce::String&, int count) override { lastCount = count; }
    // Zero means never cancel. With 3, the answer turns to yes once progress has reported a count
    // of 3.
    bool shouldCancel (VeskBroadcaster*) override { return cancelAfter > 0 && lastCount >= cancelAfter; }
    void finished (VeskBroadcaster*, const juce::StringArray& rows, const juce::String&) override
    {
        const juce::ScopedLock sl (lock);
        skipped = rows;
        // Raised after the rows are stored, so a test that sees the new count also finds the rows
        // in place.
        ++finishes;
    }
    void status (VeskBroadcaster*, const juce::String&, const juce::String& message, const juce::String&) override
    {
        const juce::ScopedLock sl (lock);
        statuses.add (message);
    }
    std::atomic<int> finishes { 0 }, lastCount { 0 };
    // Not atomic, so it has to be set before the import starts.
    int cancelAfter = 0;
    juce::CriticalSection lock;
    juce::StringArray skipped, statuses;
};

class CsvImportTest : public CollectionStoreTest
{
protected:
    // Without a target, an empty CollectionInfo is passed and unmatched rows are not looked up on
    // disk. The ASSERT at the end leaves only this function, so a test goes on after a timeout.
    void importText (const juce::String& text, bool withTarget = true)
    {
        // A name not yet used, so a second import in the same test does not overwrite the first
        // file.
        const auto file = testHome().getChildFile ("csv").getNonexistentChildFile ("import", ".csv");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        // Made on the first import that needs it and then reused for the rest of the test.
        if (withTarget && ! target.isValid())
            target = db->createNewUserCollection ("Target", db->getRootCollection(), {});
        VeskCSVScanner importer;
        importer.addScanListener (&listener);
        importer.prepareImport (db.get(), file, withTarget ? target : CollectionInfo());
        // The listener outlives a single import, so the wait looks for a rise above this count. It
        // is read before the thread starts, or a quick import could be missed.
        const auto before = listener.finishes.load();
        importer.startThread();
        // Waits for the thread as well as the notice, because the importer is a local object and
        // is destroyed on return.
        ASSERT_TRUE (pumpUntil ([&] { return listener.finishes > before && ! importer.isThreadRunning(); }, 60000));
    }

    // Empty when no sound has the UUID, so callers must be sure of a match before they dereference
    // it.
    std::optional<driver::Document> byUuid (const juce::String& id)
    {
        return sounds().findOne (driver::DocumentBuilder().append ("veskUUID", id.toStdString()).build());
    }

    CollectionInfo target;
    Listener listener;
};
} // namespace

TEST_F (CsvImportTest, RowsMatchedByUuidChangeTheStoredSound)
{
    // The tests count on the names made here: prefix s gives UUIDs s0, s1 and s2, and the paths
    // follow the pattern /s/s0.wav.
    insertSounds ("s", 3, { "c0" });
    importText ("UUID,Path,Description,Bit Depth\ns1,,Loud door,24bit\ns2,,Quiet,abc\n");
    const auto s1 = byUuid ("s1");
    ASSERT_TRUE (s1);
    EXPECT_EQ (juce::String ((*s1)["description"].getString()), "Loud door");
    EXPECT_EQ ((*s1)["dirty"].asInt64Or (-1), 1);
    // The number is read from the front of the cell: "24bit" gives 24, while "abc" for s2 has none
    // and gives 0.
    EXPECT_EQ ((*s1)["bitDepth"].asInt64Or (-1), 24);
    EXPECT_TRUE (stringsOf (*s1, "userLib").contains (target.getId()));
    EXPECT_EQ ((*byUuid ("s2"))["bitDepth"].asInt64Or (0), 0);
    const juce::ScopedLock sl (listener.lock);
    EXPECT_TRUE (listener.skipped.isEmpty());
}

TEST_F (CsvImportTest, HeaderCaseMattersAndAUuidOrPathColumnIsNeeded)
{
    // Lower-case headers are not recognised, so the table counts as having neither column and the
    // import reports that.
    importText ("uuid,path\nx,y\n");
    const juce::ScopedLock sl (listener.lock);
    EXPECT_TRUE (listener.statuses.contains ("Must contain at least a UUID or filepath column."));
}

TEST_F (CsvImportTest, ARowMatchedByPathTakesTheRowsUuid)
{
    insertSounds ("p", 2, { "c0" });
    // No sound has the UUID newid, so the path decides the match and p0 is renamed. The second
    // import has no UUID column, and p1 keeps its own.
    importText ("Path,UUID,Description\n/s/p0.wav,newid,x\n");
    EXPECT_FALSE (byUuid ("p0"));
    ASSERT_TRUE (byUuid ("newid"));
    EXPECT_EQ (juce::String ((*byUuid ("newid"))["filePath"].getString()), "/s/p0.wav");

    importText ("Path,Description\n/s/p1.wav,kept\n");
    ASSERT_TRUE (byUuid ("p1"));
    EXPECT_EQ (juce::String ((*byUuid ("p1"))["description"].getString()), "kept");
}

TEST_F (CsvImportTest, UnmatchedRowsAreListedWithAReason)
{
    importText ("UUID,Path\nnone1,\nnone2,Cloud\nnone3,/no/such/file.wav\n");
    {
        // The block releases the lock before the next import. If it were still held, a finished
        // callback on the importing thread would wait for it while the test waits for the
        // callback.
        const juce::ScopedLock sl (listener.lock);
        ASSERT_EQ (listener.skipped.size(), 3) << listener.skipped.joinIntoString ("\n");
        // Rows are numbered from 1 at the first line after the header. The two spaces after
        // "Filepath:" surround an empty path.
        EXPECT_EQ (listener.skipped[0], "Row: 1 UUID: none1 Filepath:  Reason: no matching uuid, no filepath given");
        EXPECT_TRUE (listener.skipped[1].startsWith ("Row: 2 UUID: none2 Filepath: Cloud Reason: "));
        EXPECT_TRUE (listener.skipped[2].startsWith ("Row: 3 UUID: none3 Filepath: /no/such/file.wav Reason: "));
    }
    EXPECT_EQ (sounds().countDocuments(), 0);
    const auto log = VeskScanner::getSkippedFilesLog().loadFileAsString();
    EXPECT_TRUE (log.contains ("======= CSV ROWS that failed to import =======\nRow: 1 UUID: none1"));

    // With no target collection the reason changes: the file on disk is not considered, only the
    // database.
    importText ("UUID,Path\nnone1,/x.wav\n", false);
    const juce::ScopedLock sl (listener.lock);
    EXPECT_EQ (listener.skipped, juce::StringArray ("Row: 1 UUID: none1 Filepath: /x.wav Reason: no match in database"));
}

TEST_F (CsvImportTest, AnUnmatchedRowNamingAFileImportsIt)
{
    const auto wav = testHome().getChildFile ("csv").getNonexistentChildFile ("Thing", ".wav");
    wav.getParentDirectory().createDirectory();
    {
        // The block destroys the writer, which completes and closes the file before the import
        // opens it.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 441);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, 441);
    }
    // The path is quoted so that a comma in it would not split the cell.
    importText ("Path,Description\n\"" + wav.getFullPathName() + "\",From table\n");
    const auto doc = sounds().findOne (driver::DocumentBuilder().append ("filePath", wav.getFullPathName().toStdString()).build());
    ASSERT_TRUE (doc);
    EXPECT_EQ (juce::String ((*doc)["description"].getString()), "From table");
    // The table has no such column, so this value comes from the audio file itself.
    EXPECT_EQ ((*doc)["sampleRate"].asInt64Or (0), 44100);
}

TEST_F (CsvImportTest, MalformedRowsAreReportedAndTheRestImported)
{
    insertSounds ("m", 3, { "c0" });
    // 1048576 characters in one cell, which must be stored whole.
    const juce::String big (juce::String::repeatedString ("z", 1 << 20));
    // An unbalanced quote runs to the end of the file, so it comes last.
    importText ("UUID,Description\nm0,a,extra\nm2," + big + "\n\"m1,unbalanced\nm1,b\n", true);
    EXPECT_EQ ((*byUuid ("m2"))["description"].getString().size(), size_t (1 << 20));
    const juce::ScopedLock sl (listener.lock);
    ASSERT_EQ (listener.skipped.size(), 2);
    // Row 1 has three cells under two headers. Row 3 opens a quote that never closes, so its first
    // cell swallows the comma and the last line; that is why its UUID reads "m1,unbalanced" and
    // there is no row 4.
    EXPECT_TRUE (listener.skipped[0].startsWith ("Row: 1 UUID: m0"));
    EXPECT_TRUE (listener.skipped[1].startsWith ("Row: 3 UUID: m1,unbalanced"));
    EXPECT_TRUE (listener.skipped[1].endsWith (CsvReader::describe (CsvReader::Problem::unterminatedQuote)));
}

// A row whose record is larger than the server's largest document is the
// only one lost: the rows around it are stored, and it is listed with a reason.
TEST_F (CsvImportTest, ARowTooLargeToStoreIsListedAndTheRowsAroundItStored)
{
    insertSounds ("g", 3, { "c0" });
    // 20 MiB, above MongoDB's limit of 16 MiB for a document.
    const juce::String huge (juce::String::repeatedString ("z", 20 * 1024 * 1024));
    importText ("UUID,Description\ng0,before\ng1," + huge + "\ng2,after\n");
    EXPECT_EQ (juce::String ((*byUuid ("g0"))["description"].getString()), "before");
    EXPECT_EQ (juce::String ((*byUuid ("g2"))["description"].getString()), "after");
    EXPECT_FALSE ((*byUuid ("g1"))["description"].isValid()); // the sound as it was
    {
        const juce::ScopedLock sl (listener.lock);
        ASSERT_EQ (listener.skipped.size(), 1) << listener.skipped.joinIntoString ("\n");
        EXPECT_TRUE (listener.skipped[0].startsWith ("Row: 2 UUID: g1 Filepath:  Reason: ")) << listener.skipped[0];
    }
    EXPECT_TRUE (VeskScanner::getSkippedFilesLog().loadFileAsString().contains ("Row: 2 UUID: g1"));
}

TEST_F (CsvImportTest, CancelStopsAfterTheCurrentRowAndFlushes)
{
    insertSounds ("k", 10, { "c0" });
    juce::String text ("UUID,Description\n");
    for (int i = 0; i < 10; ++i)
        text << "k" << i << ",changed\n";
    listener.cancelAfter = 3;
    importText (text);
    // Exactly three: the rows handled before the cancel are still written, although the queue is
    // far below 5000.
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("description", "changed").build()), 3);
}

TEST_F (CsvImportTest, TwelveThousandRowsFlushEveryFiveThousandAndAtTheEnd)
{
    insertSounds ("t", 12000, { "c0" });
    juce::String text ("UUID,Description\n");
    for (int i = 0; i < 12000; ++i)
        text << "t" << i << ",batch\n";
    importText (text);
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("description", "batch").build()), 12000);
    const auto log = DatabaseTestEnvironment::readLog();
    int fiveThousands = 0;
    for (const auto& line : juce::StringArray::fromLines (log))
        fiveThousands += line.contains ("Successfully flushed queued docs to Mongo: 5000") ? 1 : 0;
    // 12000 rows make two full flushes of 5000 and a last one of 2000.
    EXPECT_EQ (fiveThousands, 2);
    EXPECT_TRUE (log.contains ("Successfully flushed queued docs to Mongo: 2000"));
}

TEST_F (CsvImportTest, ARowAfterAFlushFindsTheSoundAsTheFlushLeftIt)
{
    // The first row gives the sound it finds by path a new UUID; the row
    // after the flush at 5,000 rows names that sound by the new UUID alone,
    // so only a lookup that sees the flushed write finds it.
    insertSounds ("f", 5000, { "c0" });
    juce::String text ("UUID,Path,Description\nrenamed,/s/f0.wav,first\n");
    // With the first row this makes exactly 5000 rows, so the "renamed" row added after the loop
    // is the first one past the flush.
    for (int i = 1; i < 5000; ++i)
        text << "f" << i << ",,batch\n";
    text << "renamed,,second\n";
    importText (text, false);
    const auto doc = byUuid ("renamed");
    ASSERT_TRUE (doc);
    EXPECT_EQ (juce::String ((*doc)["description"].getString()), "second");
    // The count is unchanged, so the rename altered the existing sound and added no second one.
    EXPECT_EQ (sounds().countDocuments(), 5000);
    const juce::ScopedLock sl (listener.lock);
    EXPECT_TRUE (listener.skipped.isEmpty()) << listener.skipped.joinIntoString ("\n");
}

TEST_F (CsvImportTest, ASoundInTwoFlushesEndsAsTheLaterRowLeftIt)
{
    // Two flushes can be written at once; a sound in both (here renamed by
    // the first, named by its new UUID in the second, and by its path after
    // that) is written by the later flush after the earlier one. The rows
    // matched by UUID alone leave each sound its path.
    insertSounds ("g", 10000, { "c0" });
    juce::String text ("UUID,Path,Description\n");
    for (int i = 0; i < 10000; ++i)
    {
        // The index starts at 0, so rows 0 to 4999 form the first flush. Row 7 falls in that one,
        // rows 5007 and 9000 in the second.
        if (i == 7)
            text << "moved,/s/g7.wav,one\n";
        else if (i == 5007)
            text << "moved,,two\n";
        else if (i == 9000)
            text << ",/s/g7.wav,three\n";
        else
            text << "g" << i << ",,batch\n";
    }
    importText (text, false);
    const auto doc = byUuid ("moved");
    ASSERT_TRUE (doc);
    // The last row has an empty UUID cell, finds the sound by path and leaves its UUID as "moved".
    EXPECT_EQ (juce::String ((*doc)["description"].getString()), "three");
    EXPECT_EQ (sounds().countDocuments(), 10000);
    // Three of the 10000 rows name the moved sound, which leaves 9997. The sounds g5007 and g9000
    // are named by no row and get no description.
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("description", "batch").build()), 9997);
    // An empty Path cell must not blank the stored path.
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("filePath", "").build()), 0);
    EXPECT_EQ (juce::String ((*byUuid ("g5000"))["filePath"].getString()), "/s/g5000.wav");
    const juce::ScopedLock sl (listener.lock);
    EXPECT_TRUE (listener.skipped.isEmpty()) << listener.skipped.joinIntoString ("\n");
}

TEST_F (CsvImportTest, TheRowsLogTheirLinesInRowOrder)
{
    insertSounds ("o", 3, { "c0" });
    // The log already holds earlier lines, so only the text after this length is compared.
    const auto before = DatabaseTestEnvironment::readLog().length();
    // A path match, a row that matches nothing, a UUID match (in this order),
    // the same UUID twice: each row's lines in the order of the rows.
    importText ("UUID,Path,Description\n,/s/o2.wav,a\nnothing,,b\no0,,c\no0,,d\n", false);
    juce::StringArray lines;
    // Keeps the importer's own lines, drops those that echo a row's uuid or filepath, and cuts off
    // the prefix so that only the message is compared.
    for (const auto& line : juce::StringArray::fromLines (DatabaseTestEnvironment::readLog().substring (before)))
        if (line.contains ("VeskCSVScanner::importFromCSV:") && ! line.contains ("uuid: ") && ! line.contains ("filepath: "))
            lines.add (line.fromFirstOccurrenceOf ("VeskCSVScanner::importFromCSV:\t", false, false));
    // The two o0 rows are matched by UUID, yet their lines name the path of the sound found.
    EXPECT_EQ (lines, juce::StringArray ({ "Found record with path: /s/o2.wav",
                                           "No collection is specified, so will not attempt to import from matching file on disk.",
                                           "Found record with path: /s/o0.wav", "Found record with path: /s/o0.wav" }));
    // The same sound is named twice, and the later row wins.
    EXPECT_EQ (juce::String ((*byUuid ("o0"))["description"].getString()), "d");
    EXPECT_EQ (juce::String ((*byUuid ("o2"))["description"].getString()), "a");
}

TEST (CsvConversions, ListsAndDates)
{
    EXPECT_EQ (VeskCSVScanner::parseCSVList ("[\"a.wav\",\"b.wav\"]"), juce::StringArray ("a.wav", "b.wav"));
    // The brackets are dropped, but the space after the comma stays part of the item.
    EXPECT_EQ (VeskCSVScanner::parseCSVList ("[a, b]"), juce::StringArray ("a", " b"));
    EXPECT_EQ (VeskCSVScanner::parseCSVList ("\"x,y\",z"), juce::StringArray ("x,y", "z"));
    // The empty item between the commas is kept, while "[]" gives no items at all.
    EXPECT_EQ (VeskCSVScanner::parseCSVList ("a,,b").size(), 3);
    EXPECT_TRUE (VeskCSVScanner::parseCSVList ("[]").isEmpty());
    // One day after the epoch: 24 * 60 * 60 * 1000 milliseconds.
    EXPECT_EQ (VeskCSVScanner::parseCSVDate ("1970-01-02T00:00:00Z"), 86400000);
    // juce::Time counts months from 0, so 5 is June, and the final false selects UTC. A date
    // without a zone is therefore read as UTC.
    EXPECT_EQ (VeskCSVScanner::parseCSVDate ("2021-06-01T12:30:00"), juce::Time (2021, 5, 1, 12, 30, 0, 0, false).toMilliseconds());
    const auto now = juce::Time::currentTimeMillis();
    // An empty cell gives the current time, unlike a date out of range, which gives 0. The clock
    // is read first so the result cannot be earlier.
    EXPECT_GE (VeskCSVScanner::parseCSVDate (""), now);
}
} // namespace orvanta::test
