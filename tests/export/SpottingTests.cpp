/*
 * Tests how a region of a sound is handed to a workstation program. For Pro Tools an XML request
 * goes to a window as a message, and a helper process plays that window and stores what arrives.
 * For REAPER and Premiere a spot file is written to a folder, and the tests read it back. Further
 * tests cover how a running target is found and which folder audio is transferred to. Tests that
 * depend on workstation windows skip without a display and hold a shared lock from before the
 * first search or peer until they end.
 */
#include "export/RegionSpotterX11.h"
#include "export/VeskSpotting.h"
#include "platform/windowmsg/SpotPeerProcess.h"

#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskConstants.h"
#include "core/VeskLogger.h"

#include "support/DisplayTest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvanta::test
{
namespace
{
// Tests that open workstation windows on the shared display hold this, so
// that no other test's windows answer for theirs.
constexpr const char* dawWindowsLock = "daw-windows";

// A file that cannot be read gives an empty block. A missing spot file therefore fails the
// comparison with reaperSpot, whose result has at least 17 bytes.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Builds the expected REAPER spot file: the path, a 0 byte, then start and end as 8-byte doubles.
// The 31 characters of "/home/user/Sounds/Door Slam.wav" give 31 + 1 + 16 = 48 bytes.
juce::MemoryBlock reaperSpot (const std::string& path, double start, double end)
{
    juce::MemoryBlock block (path.data(), path.size());
    const char zero = 0;
    block.append (&zero, 1);
    for (double v : { start, end })
    {
        // Little-endian IEEE 754, spelled out byte by byte.
        juce::uint64 bits;
        // The bit pattern is copied, not the value converted: 0.25 becomes 0x3FD0000000000000,
        // while a cast to an integer would give 0.
        std::memcpy (&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
        {
            // The lowest byte goes first whatever the machine's own byte order is. For 0.25 that
            // makes six 00 bytes, then D0 and 3F.
            const char b = (char) ((bits >> (8 * i)) & 0xff);
            block.append (&b, 1);
        }
    }
    return block;
}

bool logHas (const juce::String& text) { return VeskLogger::getInstance().getLogFile().loadFileAsString().contains (text); }
} // namespace

TEST (Spotting, TargetTextsAndSampleRate)
{
    VeskSpotting spotting;
    struct Case
    {
        int target;
        const char* label;
        const char* destination;
    };
    // Target 7 stands for a number outside the known ones: it has an empty label but still names
    // the folder as its destination, just as target 0 does.
    for (const auto& c : { Case { 0, "session", "Folder on Disk" }, Case { 1, "Pro Tools", "Pro Tools" }, Case { 2, "Reaper", "Reaper" },
                           Case { 3, "Adobe Premiere", "Adobe Premiere" }, Case { 7, "", "Folder on Disk" } })
    {
        spotting.setTarget (c.target);
        EXPECT_EQ (spotting.getTargetLabel(), c.label);
        EXPECT_EQ (spotting.getDestinationName(), c.destination);
        EXPECT_EQ (spotting.getTargetSampleRate(), 48000) << "also when no workstation runs";
    }
}

TEST (Spotting, TheProToolsRequestArrivesByteForByte)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock (dawWindowsLock);
    // The peer opens a window with this class and title, which is how the spotter finds its
    // receiver. It has to be ready before the request is sent, or there is no window to send to.
    SpotPeerProcess peer ({ "--window", "ptOpenWindowClass", "ptOpenWindow" });
    ASSERT_TRUE (peer.isReady()) << "the peer ended with " << peer.getExitCode();

    VeskSpotting spotting;
    spotting.setTarget (VeskSpotting::proTools);
    // The path holds all five characters that XML has named entities for, so the expected text
    // below shows each of them escaped once.
    const std::string path = "/tmp/Tom & Jerry/<Door> \"slam\" 'take'.wav";
    // The region bounds reach Pro Tools as sample positions, so 4800 and 91200 appear unchanged in
    // the request. The spot files of the other two targets hold fractions of the length instead.
    ASSERT_TRUE (spotting.spotToTarget (path, "Door & <slam>.wav", 96000, 4800, 91200));
    ASSERT_TRUE (peer.waitForMessage (1));

    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<request>\n"
                                 "    <action>spotRegion</action>\n"
                                 "    <file>/tmp/Tom &amp; Jerry/&lt;Door&gt; &quot;slam&quot; &apos;take&apos;.wav</file>\n"
                                 "    <trackNum>-99</trackNum>\n"
                                 "    <frameFormat>0</frameFormat>\n"
                                 "    <trackOffset>0</trackOffset>\n"
                                 "    <sampleLoc>0</sampleLoc>\n"
                                 "    <stream>1</stream>\n"
                                 "    <region>\n"
                                 "        <start>4800</start>\n"
                                 "        <stop>91200</stop>\n"
                                 "        <name>Door &amp; &lt;slam&gt;.wav</name>\n"
                                 "    </region>\n"
                                 "</request>\n";
    const auto received = bytesOf (peer.messageFile (1));
    // This must stop the test on a mismatch, because the next two checks read expected.size() + 1
    // bytes from the received block.
    ASSERT_EQ (received.getSize(), expected.size() + 1);
    EXPECT_EQ (std::string (static_cast<const char*> (received.getData()), expected.size()), expected);
    EXPECT_EQ (static_cast<const char*> (received.getData())[expected.size()], '\0') << "the request ends with its NUL";
    // "RLMX" read as a little-endian number; the length counts the NUL.
    EXPECT_EQ (peer.messageInfo (1), "word=1481460818 length=" + juce::String ((int) expected.size() + 1));
}

TEST (Spotting, AMissingOrRefusingReceiverFails)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock (dawWindowsLock);
    VeskSpotting spotting;
    spotting.setTarget (VeskSpotting::proTools);
    EXPECT_FALSE (spotting.spotToTarget ("/tmp/a.wav", "a.wav", 100, 0, 100)) << "no receiver window";
    // The spotter itself tells the two failures apart: -1 when it finds no window, and -2 below
    // when the window answers with 0. spotToTarget turns both into false.
    EXPECT_EQ (RegionSpotterX11 ("/tmp/a.wav", 0, 100).spotRegion (0, 0, 1, "a.wav"), -1);

    // The peer starts only now, since the checks above need a display without such a window. Its
    // reply of 0 stands for a receiver that got the message but refused it.
    SpotPeerProcess refusing ({ "--window", "ptOpenWindowClass", "ptOpenWindow", "--reply", "0" });
    ASSERT_TRUE (refusing.isReady()) << "the peer ended with " << refusing.getExitCode();
    EXPECT_EQ (RegionSpotterX11 ("/tmp/a.wav", 0, 100).spotRegion (0, 0, 1, "a.wav"), -2);
    EXPECT_FALSE (spotting.spotToTarget ("/tmp/a.wav", "a.wav", 100, 0, 100));
}

TEST (Spotting, ReaperSpotFilesAreBinaryWithTheNextFreeName)
{
    // Files left from an earlier run would take the first names, and the checks for "spot",
    // "spot(2)" and "spot(3)" would then read the wrong ones.
    VeskSpotting::clearSpotFolders();
    VeskSpotting spotting;
    spotting.setTarget (VeskSpotting::reaper);
    const std::string path = "/home/user/Sounds/Door Slam.wav";

    ASSERT_TRUE (spotting.spotToTarget (path, "Door Slam.wav", 48000, 0, 48000));
    // Start and end are divided by the length: 12000 / 48000 = 0.25 and 36000 / 48000 = 0.75.
    ASSERT_TRUE (spotting.spotToTarget (path, "Door Slam.wav", 48000, 12000, 36000));
    // 7 / 1001 has no exact binary form, so the byte comparison also shows that the fraction is
    // stored as a full double, without rounding to fewer digits.
    ASSERT_TRUE (spotting.spotToTarget (path, "Door Slam.wav", 1001, 0, 7));

    const auto folder = VeskSpotting::getReaperSpotFolder();
    EXPECT_TRUE (bytesOf (folder.getChildFile ("spot")) == reaperSpot (path, 0.0, 1.0)) << "the whole file: 0.0 and 1.0";
    EXPECT_TRUE (bytesOf (folder.getChildFile ("spot(2)")) == reaperSpot (path, 0.25, 0.75));
    EXPECT_TRUE (bytesOf (folder.getChildFile ("spot(3)")) == reaperSpot (path, 0.0, 7.0 / 1001.0)) << "a start at 0 is exactly 0.0";

    // Clearing removes the folder itself and not just its files. Other tests rely on this when
    // they take a missing folder as proof that nothing was written.
    VeskSpotting::clearSpotFolders();
    EXPECT_FALSE (folder.exists());
}

TEST (Spotting, PremiereSpotFilesAreFourTextLines)
{
    VeskSpotting::clearSpotFolders();
    VeskSpotting spotting;
    spotting.setTarget (VeskSpotting::adobePremiere);
    const std::string path = "/home/user/Sounds/Rain.wav";

    ASSERT_TRUE (spotting.spotToTarget (path, "Rain.wav", 4000, 1000, 3000));
    // The option is changed between the two spots, so the first file ends in 0 and the second in
    // 1. It is read when a sound is spotted, not when the target is set.
    Options::setBool (*Options::getExportOptionKey (Options::ExportTable::sendToBinOnly, ExportDestination::adobePremiere), true);
    ASSERT_TRUE (spotting.spotToTarget (path, "Rain.wav", 3, 0, 3));

    const auto folder = VeskSpotting::getPremiereSpotFolder();
    // The lines are the path, the start, the end and the bin flag, each ended by CR LF. The
    // fractions are text with eight decimals: 1000 / 4000 is written as 0.25000000.
    EXPECT_EQ (folder.getChildFile ("spot").loadFileAsString(), "/home/user/Sounds/Rain.wav\r\n0.25000000\r\n0.75000000\r\n0\r\n");
    EXPECT_EQ (folder.getChildFile ("spot(2)").loadFileAsString(), "/home/user/Sounds/Rain.wav\r\n0.00000000\r\n1.00000000\r\n1\r\n") << "send to bin only";
    // This looks at the raw bytes because loadFileAsString drops a UTF-8 byte-order mark, so the
    // text comparisons above would pass with one. The cast matches the type of the block's bytes,
    // which may be signed.
    EXPECT_NE (bytesOf (folder.getChildFile ("spot"))[0], (char) 0xef) << "no byte-order mark";
}

TEST (Spotting, APremiereSpotRefusesAPathWithALineBreak)
{
    VeskSpotting::clearSpotFolders();
    VeskSpotting spotting;
    spotting.setTarget (VeskSpotting::adobePremiere);
    // Each would add lines before the fractions: "0.10" read as the path's
    // tail, the end read as the start.
    for (const std::string path : { "/home/user/Rain\n0.99.wav", "/home/user/Rain\r.wav", "/home/user/Rain\r\n.wav", "\n" })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (spotting.spotToTarget (path, "Rain.wav", 1000, 100, 900));
    }
    // The folder was cleared at the start, so its absence shows that a refused path is caught
    // before the folder is created.
    EXPECT_FALSE (VeskSpotting::getPremiereSpotFolder().exists()) << "no spot file was written";
    EXPECT_TRUE (logHas ("Refusing to spot a path that holds a line break"));

    // Other characters are the path's own; REAPER's spot file ends its path with a 0 byte.
    ASSERT_TRUE (spotting.spotToTarget ("/home/user/Rain\t\x01.wav", "Rain.wav", 1000, 100, 900));
    // A tab and a control character pass through unchanged, since neither one ends a line in this
    // format.
    EXPECT_EQ (VeskSpotting::getPremiereSpotFolder().getChildFile ("spot").loadFileAsString(),
               "/home/user/Rain\t\x01.wav\r\n0.10000000\r\n0.90000000\r\n0\r\n");
    spotting.setTarget (VeskSpotting::reaper);
    EXPECT_TRUE (spotting.spotToTarget ("/home/user/Rain\n.wav", "Rain.wav", 1000, 100, 900));
    // 100 / 1000 and 900 / 1000 round to the same doubles as the literals 0.1 and 0.9, so a
    // comparison byte by byte holds.
    EXPECT_TRUE (bytesOf (VeskSpotting::getReaperSpotFolder().getChildFile ("spot")) == reaperSpot ("/home/user/Rain\n.wav", 0.1, 0.9));
    VeskSpotting::clearSpotFolders();
}

TEST (Spotting, TheProToolsRequestIsWellFormedXmlForAnyPathAndName)
{
    // A strict parser (expat) reads the request back; it prints the file
    // and region name texts it found.
    const auto folder = juce::File::createTempFile ("pt-request");
    // createTempFile only picks an unused name; the directory has to be made before the script and
    // the requests can go into it.
    ASSERT_TRUE (folder.createDirectory());
    const auto script = folder.getChildFile ("read.py");
    // The script counts line feeds in the raw request, before parsing, so a line break from a path
    // that was written unescaped would raise the count. It writes UTF-8 bytes straight to the
    // output, so the result does not depend on the locale.
    ASSERT_TRUE (script.replaceWithText ("import sys, json, xml.etree.ElementTree as ET\n"
                                         "root = ET.fromstring(open(sys.argv[1], 'rb').read())\n"
                                         "lines = open(sys.argv[1], 'rb').read().count(b'\\n')\n"
                                         "out = {'file': root.findtext('file'), 'name': root.findtext('region/name'), 'lines': lines}\n"
                                         "sys.stdout.buffer.write(json.dumps(out, ensure_ascii=False).encode('utf-8'))\n"));

    const juce::String fffd = juce::String::charToString ((juce::juce_wchar) 0xFFFD);
    struct Case
    {
        std::string text; // used as both the path and the name
        juce::String readBack;
    };
    // A carriage return comes back only if it was sent as a character reference, because XML
    // parsers turn a raw one into a line feed. The bell text is split in two so that the "e" of
    // "esc" is not read as part of the hex escape. The NUL case gives its length, 13, because a
    // plain literal would end at the 0 byte.
    const Case cases[] = {
        // Markup characters and line breaks come back as they were.
        { "/tmp/Tom & Jerry/<a> \"b\" 'c'.wav", "/tmp/Tom & Jerry/<a> \"b\" 'c'.wav" },
        { "/tmp/two\nlines.wav", "/tmp/two\nlines.wav" },
        { "/tmp/cr\rlf\r\ntab\t.wav", "/tmp/cr\rlf\r\ntab\t.wav" },
        { "/tmp/\xc3\xa9t\xc3\xa9 \xe2\x98\x83 \xf0\x9d\x84\x9e.wav", juce::String::fromUTF8 ("/tmp/\xc3\xa9t\xc3\xa9 \xe2\x98\x83 \xf0\x9d\x84\x9e.wav") },
        // What XML cannot hold becomes U+FFFD, one per character or invalid sequence.
        { "/tmp/bell\x07"
          "esc\x1b.wav",
          "/tmp/bell" + fffd + "esc" + fffd + ".wav" },
        { "/tmp/\xff\xfe.wav", "/tmp/" + fffd + fffd + ".wav" },
        { "/tmp/cut\xc3.wav", "/tmp/cut" + fffd + ".wav" },
        { "/tmp/\xef\xbf\xbe.wav", "/tmp/" + fffd + ".wav" }, // U+FFFE
        { std::string ("/tmp/nul\0.wav", 13), "/tmp/nul" + fffd + ".wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::fromUTF8 (c.text.c_str()).toStdString());
        const RegionSpotterX11 spotter (c.text.c_str(), 10, 20);
        // The request is built without being sent, so this test needs no display. The name keeps
        // its full length as a std::string, while the path above was passed as a C string; the NUL
        // case therefore expects two different texts.
        const auto request = spotter.buildRequest (0, 0, 1, c.text);
        const auto file = folder.getChildFile ("request.xml");
        ASSERT_TRUE (file.replaceWithData (request.data(), request.size()));

        juce::ChildProcess parser;
        ASSERT_TRUE (parser.start (juce::StringArray { "python3", script.getFullPathName(), file.getFullPathName() }));
        // Reading comes before waiting: the parser could block on a full pipe if nobody emptied
        // it. The output includes its error text, which the exit code check prints.
        const auto output = parser.readAllProcessOutput();
        ASSERT_TRUE (parser.waitForProcessToFinish (30000));
        ASSERT_EQ (parser.getExitCode(), 0u) << output;
        const auto parsed = juce::JSON::parse (output);
        // The path is cut at its NUL, as a C string.
        const auto expectedFile = c.text.find ('\0') == std::string::npos ? c.readBack : juce::String ("/tmp/nul");
        EXPECT_EQ (parsed.getProperty ("file", {}).toString(), expectedFile);
        EXPECT_EQ (parsed.getProperty ("name", {}).toString(), c.readBack);
        // Fifteen is the line count of the fixed layout, from the XML declaration to the closing
        // request tag. Breaks inside the texts must not add to it.
        EXPECT_EQ ((int) parsed.getProperty ("lines", 0), 15) << "fifteen lines whatever the texts hold";
    }
    folder.deleteRecursively();
}

TEST (Spotting, BadLengthsAndFailedWritesAreReported)
{
    VeskSpotting::clearSpotFolders();
    VeskSpotting spotting;
    // Both targets divide by the length, so a length of 0 has no valid fraction and has to be
    // refused before a file is made.
    for (int target : { (int) VeskSpotting::reaper, (int) VeskSpotting::adobePremiere })
    {
        SCOPED_TRACE (target);
        spotting.setTarget (target);
        EXPECT_FALSE (spotting.spotToTarget ("/a.wav", "a.wav", 0, 0, 0)) << "a length of 0 is refused";
        EXPECT_FALSE (spotting.spotToTarget ("/a.wav", "a.wav", -5, 0, 10)) << "a negative length is refused";
    }
    EXPECT_FALSE (VeskSpotting::getReaperSpotFolder().exists()) << "nothing was written";

    // A file where the spot folder should be: the write fails, and says so.
    VeskSpotting::getReaperSpotFolder().replaceWithText ("in the way");
    spotting.setTarget (VeskSpotting::reaper);
    EXPECT_FALSE (spotting.spotToTarget ("/a.wav", "a.wav", 10, 0, 10));
    // The blocking file has to go, since it sits at the path where the spot folder belongs.
    VeskSpotting::getReaperSpotFolder().deleteFile();

    spotting.setTarget (VeskSpotting::none);
    // Length and region are valid here, so the refusal comes from the target alone: without a
    // workstation there is nothing to spot to.
    EXPECT_FALSE (spotting.spotToTarget ("/a.wav", "a.wav", 10, 0, 10));
}

TEST (Spotting, AvailabilityNeedsTheWindowAndTheProjectFile)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock (dawWindowsLock);
    VeskSpotting spotting;
    spotting.setTarget (VeskSpotting::reaper);
    // It starts as false so that the check below proves the call set it. Access is reported apart
    // from availability: it is true here although the target is not running.
    bool access = false;
    EXPECT_FALSE (spotting.isTargetAvailable (&access)) << "no window";
    EXPECT_TRUE (access);

    SpotPeerProcess reaper ({ "--window", "REAPERwnd", "REAPER v7 - project" });
    ASSERT_TRUE (reaper.isReady()) << "the peer ended with " << reaper.getExitCode();
    // A project-path file from an earlier run would make the target available too soon.
    VeskSpotting::getReaperProjectPathFile().deleteFile();
    EXPECT_FALSE (spotting.isTargetAvailable()) << "a window without its project-path file";

    const auto project = makeTempFolder ("reaperproject");
    VeskSpotting::getReaperProjectPathFile().getParentDirectory().createDirectory();
    // The file holds nothing but the path of the project folder. That text comes back as the
    // automatic session path and, while REAPER's window is open, as the transfer path.
    VeskSpotting::getReaperProjectPathFile().replaceWithText (project.getFullPathName());
    EXPECT_TRUE (spotting.isTargetAvailable());
    EXPECT_EQ (spotting.getAutoSessionPath(), project.getFullPathName());
    EXPECT_EQ (spotting.getTransferPath(), project.getFullPathName());
    VeskSpotting::getReaperProjectPathFile().deleteFile();

    spotting.setTarget (VeskSpotting::none);
    EXPECT_FALSE (spotting.isTargetAvailable());
}

TEST (Spotting, TransferPathFallsBackToTheExportFolderWithALoggedError)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock (dawWindowsLock);
    VeskSpotting spotting;
    const auto custom = makeTempFolder ("custom");
    // The export folder is stored per destination. Only REAPER gets a custom one, which is why Pro
    // Tools ends up with the default folder at the end of this test.
    Options::setValue (*Options::getExportOptionKey (Options::ExportTable::exportPath, ExportDestination::reaper), custom.getFullPathName());
    spotting.setTarget (VeskSpotting::reaper);

    EXPECT_EQ (spotting.getTransferPath(), custom.getFullPathName()) << "no REAPER running";
    // One fallback logs the whole chain: the function that gave up, the missing session path and
    // the window that was not found. The log spells the target "REAPER", while its label is
    // "Reaper".
    EXPECT_TRUE (logHas ("VeskSpotting::getTransferPath:"));
    EXPECT_TRUE (logHas ("Unable to find auto session path for target: REAPER"));
    EXPECT_TRUE (logHas ("could not find window for target: REAPER"));

    // With automatic paths off the export folder is used at once.
    Options::setBool (*Options::getExportOptionKey (Options::ExportTable::autoFindPath, ExportDestination::reaper), false);
    EXPECT_EQ (spotting.getTransferPath(), custom.getFullPathName());

    spotting.setTarget (VeskSpotting::proTools);
    EXPECT_EQ (spotting.getTransferPath(), Options::getDefaultExportFolder().getFullPathName()) << "no session: the default export folder";
    EXPECT_TRUE (logHas ("Unable to find auto session path for target: Pro Tools"));
}

TEST (Spotting, TheProToolsSessionComesFromTheEditWindowAndRecentFiles)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock (dawWindowsLock);
    const auto sessions = makeTempFolder ("sessions");
    // The path has a folder that does not exist yet; create() makes the parent folders along with
    // the file.
    const auto session = sessions.getChildFile ("MySession/MySession.ptx");
    session.create();

    const auto avid = VeskSpotting::getAvidFolder().getChildFile ("Pro Tools");
    avid.createDirectory();
    // Two near misses come before the right line: one has the right name but the extension in
    // capitals, the other only ends in the session's name. A search that ignored case or matched a
    // suffix would stop at the wrong entry.
    avid.getChildFile ("Recent Files")
        .replaceWithText (sessions.getChildFile ("Other/MySession.PTX").getFullPathName() + "\n"
                          + sessions.getChildFile ("Older/NotMySession.ptx").getFullPathName() + "\n" + session.getFullPathName() + "\n");

    // The session's name is taken from the child window's title: the part after "Edit: " is looked
    // up in the recent files.
    SpotPeerProcess proTools ({ "--window", "DigiAppWndClass", "Pro Tools", "--child", "DigiMDIWndClass", "Edit: MySession" });
    ASSERT_TRUE (proTools.isReady()) << "the peer ended with " << proTools.getExitCode();

    VeskSpotting spotting;
    spotting.setTarget (VeskSpotting::proTools);
    EXPECT_EQ (spotting.getProToolsSessionPath(), session.getFullPathName()) << "exact case, .ptx only";
    // The audio folder is derived from the session's own place, next to the .ptx file. The test
    // does not create it, so the path is returned without the folder being there.
    EXPECT_EQ (spotting.getAutoSessionPath(), session.getSiblingFile ("Audio Files").getFullPathName());
}

TEST (Spotting, WithoutAnEditWindowThereIsNoSession)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock (dawWindowsLock);
    VeskSpotting::getAvidFolder().getChildFile ("Pro Tools").createDirectory();
    // Class and parent window are the same as for a found session; only the title differs. A mix
    // window also names the session, but it is not accepted as a source.
    SpotPeerProcess proTools ({ "--window", "DigiAppWndClass", "Pro Tools", "--child", "DigiMDIWndClass", "Mix: MySession" });
    ASSERT_TRUE (proTools.isReady()) << "the peer ended with " << proTools.getExitCode();
    VeskSpotting spotting;
    spotting.setTarget (VeskSpotting::proTools);
    EXPECT_EQ (spotting.getProToolsSessionPath(), "");
    EXPECT_TRUE (logHas ("Couldn't find Pro Tools project name."));
}

TEST (Spotting, TheTargetIsFoundByAPartOfItsTitleAndBroughtToFront)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ScopedMachineLock lock (dawWindowsLock);
    // The peer acts as the window manager (--wm), and X allows one per display. This second lock
    // keeps it apart from other tests that need that role.
    ScopedMachineLock windowManager ("x-window-manager");
    // Neither the class nor the full title is a plain match: the title is partly in capitals and
    // ends in a year. Finding it takes the search by part of the title.
    SpotPeerProcess premiere ({ "--wm", "--window", "SomeToolkitFrame", "Adobe PREMIERE PRO 2025" });
    ASSERT_TRUE (premiere.isReady()) << "the peer ended with " << premiere.getExitCode();

    VeskSpotting spotting;
    const auto window = spotting.findTargetWindow (VeskSpotting::adobePremiere);
    EXPECT_NE (window, 0u);
    EXPECT_TRUE (logHas ("VeskSpotting::FindWindow:")) << "the exact search failed first";

    // The activation request reaches the peer some time after the call returns, so the last check
    // waits for it and looks for this window's number among those the peer recorded.
    spotting.setTarget (VeskSpotting::adobePremiere);
    EXPECT_TRUE (spotting.bringTargetToFront());
    // Other programs on the display may ask for their own windows too.
    EXPECT_TRUE (pumpUntil ([&] { return premiere.activations().contains (juce::String ((juce::uint64) window)); }, 30000));
}
} // namespace orvanta::test
