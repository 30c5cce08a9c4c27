/*
 * Runs VeskScanner on its own thread over small folder trees and checks what it tells its
 * listeners, what it logs and that it leaves the disk alone. Each test builds a tree, adds one or
 * more Recorders and calls runScan(), which starts a scan and waits until the finish has been
 * reported and the thread has ended. The results are then read from the Recorder, whose list of
 * skipped files is shared under its lock. The trees hold a link back to their root, unreadable
 * files and, in some tests, a file whose name is not valid UTF-8.
 */
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "scan/VeskScanner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace
{
// Keeps what the scanner reports. The counters are atomic and the list is guarded by the lock, so
// the callbacks may come from another thread than the one that runs the test.
class Recorder : public VeskScanListener
{
public:
    void scanStarted (VeskBroadcaster*) override { ++starts; }
    void progress (VeskBroadcaster*, const juce::String&, int count) override { lastCount = count; }
    // A negative cancelAfter never cancels. With 1, the answer turns true once progress() has
    // reported a count of 1. The field is a plain int, so it has to be set before the scan starts.
    bool shouldCancel (VeskBroadcaster*) override { return cancelAfter >= 0 && lastCount >= cancelAfter; }
    void finished (VeskBroadcaster*, const juce::StringArray& skipped, const juce::String&) override
    {
        const juce::ScopedLock sl (lock);
        // The list is replaced, not added to, so it shows the latest scan alone. It is stored
        // before finishes goes up, so whoever sees the new count finds the list that belongs to
        // it.
        finishedSkipped = skipped;
        ++finishes;
    }

    std::atomic<int> starts { 0 }, finishes { 0 }, lastCount { 0 };
    int cancelAfter = -1;
    juce::CriticalSection lock;
    juce::StringArray finishedSkipped;
};

juce::File writeWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The writer is destroyed on return, which completes the file, so a caller may load the
    // returned file at once.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, 441);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// root/a.wav, root/notes.txt, root/sub/b.wav, root/sub/loop -> root
juce::File makeTree()
{
    auto root = orvanta::test::testHome().getChildFile ("scans").getNonexistentChildFile ("tree", "");
    // The folder has to exist before the files and the link inside it are made.
    root.getChildFile ("sub").createDirectory();
    writeWav (root.getChildFile ("a.wav"));
    root.getChildFile ("notes.txt").replaceWithText ("text");
    writeWav (root.getChildFile ("sub/b.wav"));
    // With notes.txt this makes two files that a scan must skip, out of four in the tree.
    root.getChildFile ("sub/empty.wav").create();
    EXPECT_EQ (::symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("sub/loop").getFullPathName().toRawUTF8()), 0);
    return root;
}

// root/good.wav, and the same file under a name that is not valid UTF-8 (its
// record is refused and an invalid-field line reports it); the bad name's
// path, empty when it could not be written. The name holds an encoded
// surrogate, which no valid UTF-8 text holds and which passes through the
// program's paths unchanged.
std::string writeWavsWithGoodAndBadNames (const juce::File& root)
{
    const auto badName = root.getFullPathName().toStdString() + "/bad\xed\xa0\x80.wav";
    juce::MemoryBlock wav;
    writeWav (root.getChildFile ("good.wav")).loadFileAsData (wav);
    // Opened through the C library so that the name's raw bytes reach the file system as they are.
    std::FILE* f = std::fopen (badName.c_str(), "wb");
    if (f == nullptr)
        return {};
    std::fwrite (wav.getData(), 1, wav.getSize(), f);
    std::fclose (f);
    return badName;
}

bool runScan (VeskScanner& scanner, Recorder& recorder, const juce::File& root)
{
    // Waiting for a count above the earlier one, not just above zero, lets a Recorder serve
    // several scans in a row. The thread must have ended as well, so that the next scan can start
    // and the scanner's results are final.
    const auto before = recorder.finishes.load();
    scanner.startScan (nullptr, { root.getFullPathName() }, {});
    return orvanta::test::pumpUntil ([&] { return recorder.finishes > before && ! scanner.isThreadRunning(); }, 20000);
}
} // namespace

TEST (ScannerThread, ASymbolicLinkLoopEndsAndUnreadableFilesAreLogged)
{
    // Set before the scan, since the log is read at the end of this test.
    Options::setBool (OptionKeys::OptionLogScanFailures, true);
    const auto root = makeTree();
    VeskScanner scanner;
    Recorder recorder;
    scanner.addScanListener (&recorder);
    ASSERT_TRUE (runScan (scanner, recorder, root));
    EXPECT_EQ (recorder.starts, 1);
    EXPECT_EQ (scanner.getFilesProcessed(), 4); // each file once, the loop not followed
    EXPECT_EQ (scanner.getMaintenanceTransaction().length(), 32);

    const juce::ScopedLock sl (recorder.lock);
    EXPECT_TRUE (recorder.finishedSkipped.contains (root.getChildFile ("notes.txt").getFullPathName()));
    EXPECT_TRUE (recorder.finishedSkipped.contains (root.getChildFile ("sub/empty.wav").getFullPathName()));
    EXPECT_EQ (recorder.finishedSkipped.size(), 2);
    const auto log = VeskScanner::getSkippedFilesLog().loadFileAsString();
    EXPECT_TRUE (log.startsWith ("////////// "));
    EXPECT_TRUE (log.contains (root.getChildFile ("notes.txt").getFullPathName() + "\r\n"));
    // The heading is expected even though this tree has no file with an invalid field.
    EXPECT_TRUE (log.contains ("======= Files With Invalid Metadata Fields =======\r\n"));
}

TEST (ScannerThread, OldProblemsAreNotReportedAgain)
{
    const auto root = makeTree();
    const auto badName = writeWavsWithGoodAndBadNames (root);
    ASSERT_FALSE (badName.empty());
    VeskScanner scanner;
    Recorder recorder;
    scanner.addScanListener (&recorder);
    ASSERT_TRUE (runScan (scanner, recorder, root));
    {
        // The lock is held for this block alone: finished() takes it as well, and the second scan
        // below could not report from its thread while the test held it. Three is the least to
        // expect: notes.txt, sub/empty.wav and a line for the bad name.
        const juce::ScopedLock sl (recorder.lock);
        EXPECT_GE (recorder.finishedSkipped.size(), 3) << recorder.finishedSkipped.joinIntoString ("\n");
    }
    ::unlink (badName.c_str());
    // With the bad name already removed, this takes away the last causes of a report, so whatever
    // the second scan still lists must be left over from the first.
    root.getChildFile ("notes.txt").deleteFile();
    root.getChildFile ("sub/empty.wav").deleteFile();
    ASSERT_TRUE (runScan (scanner, recorder, root));
    const juce::ScopedLock sl (recorder.lock);
    EXPECT_TRUE (recorder.finishedSkipped.isEmpty()) << recorder.finishedSkipped.joinIntoString ("\n");
}

// Every listener is told the same list: the invalid-field lines once each,
// however many listeners there are.
TEST (ScannerThread, EachListenerIsToldTheInvalidFieldLinesOnce)
{
    const auto root = makeTree();
    const auto badName = writeWavsWithGoodAndBadNames (root);
    ASSERT_FALSE (badName.empty());
    VeskScanner scanner;
    Recorder first, second, third;
    for (auto* r : { &first, &second, &third })
        scanner.addScanListener (r);
    // Waiting on one Recorder is enough, because runScan() also waits for the thread to end and
    // the others have been told by then.
    ASSERT_TRUE (runScan (scanner, third, root));
    ::unlink (badName.c_str());

    const auto invalidFieldLines = [] (Recorder& r)
    {
        const juce::ScopedLock sl (r.lock);
        int n = 0;
        for (const auto& line : r.finishedSkipped)
            n += line.startsWith ("File: ") && line.contains (" Field: filePath") ? 1 : 0;
        return n;
    };
    // Without at least one such line the comparisons below would hold with zero on both sides and
    // prove nothing.
    ASSERT_GE (invalidFieldLines (first), 1) << first.finishedSkipped.joinIntoString ("\n");
    for (auto* r : { &second, &third })
    {
        EXPECT_EQ (invalidFieldLines (*r), invalidFieldLines (first));
        const juce::ScopedLock a (first.lock), b (r->lock);
        // Compares the whole lists, order included, and not just the invalid-field lines.
        EXPECT_EQ (r->finishedSkipped, first.finishedSkipped);
    }
}

TEST (ScannerThread, CancelAfterTheFirstFileStillFinishes)
{
    const auto root = makeTree();
    VeskScanner scanner;
    Recorder recorder;
    recorder.cancelAfter = 1;
    scanner.addScanListener (&recorder);
    ASSERT_TRUE (runScan (scanner, recorder, root));
    // One of the four files: the cancel takes effect before a second one is counted, and the
    // listener still gets its single finish.
    EXPECT_EQ (scanner.getFilesProcessed(), 1);
    EXPECT_EQ (recorder.finishes, 1);
}

TEST (ScannerThread, NoFileOnDiskIsChanged)
{
    const auto root = makeTree();
    juce::StringArray before;
    // A line holds path, size and modification time, so an added or removed file shows as well as
    // a changed size or time.
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*"))
        before.add (f.getFullPathName() + " " + juce::String (f.getSize()) + " " + juce::String (f.getLastModificationTime().toMilliseconds()));
    VeskScanner scanner;
    Recorder recorder;
    scanner.addScanListener (&recorder);
    ASSERT_TRUE (runScan (scanner, recorder, root));
    juce::StringArray after;
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*"))
        after.add (f.getFullPathName() + " " + juce::String (f.getSize()) + " " + juce::String (f.getLastModificationTime().toMilliseconds()));
    EXPECT_EQ (before, after);
}
