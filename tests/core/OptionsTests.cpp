/*
 * Checks the options store: how values are saved and read, who is told of a change, and what
 * happens when the file or its folder cannot be used. Tests write through the static Options
 * functions, then look at the result through the getters or by parsing the file itself. The store
 * holds a tree in memory, so tests that want a read to come from disk call releaseTree first.
 * Notifications arrive on the message thread, so tests with listeners pump messages before they
 * check. Tests such as the first one need to start with no options file.
 */
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <thread>

namespace
{
juce::File optionsFile() { return Options::getOptionsFile(); }

// Records the keys it is told about, in order. One call off the message thread turns
// onMessageThread false for good; as it starts out true, it means something only once keys has an
// entry.
struct RecordingListener : OptionListener
{
    void optionChanged (OptionBroadcaster*, const juce::Identifier& key) override
    {
        keys.add (key.toString());
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    juce::StringArray keys;
    bool onMessageThread = true;
};

// Keeps a listener registered for one scope. Declare it after the listener, so that it is
// destroyed first and the store is not left with a dangling pointer. getInstance() is used
// unchecked at both ends, so the store must outlive the scope.
struct ListenerScope
{
    explicit ListenerScope (OptionListener& l)
        : listener (l)
    {
        Options::getInstance()->addListener (&listener);
    }
    ~ListenerScope() { Options::getInstance()->removeListener (&listener); }
    OptionListener& listener;
};

// Reads what is on disk, not the store's tree, and parses anew on each call. The result is null if
// the file is missing or malformed.
std::unique_ptr<juce::XmlElement> parsedFile() { return juce::parseXML (optionsFile()); }
} // namespace

TEST (Options, FirstSaveCreatesTheFileExactly)
{
    // The exact comparison below holds only for a file that this one save has created.
    ASSERT_FALSE (optionsFile().exists());
    Options::setBool (OptionKeys::SendTipSeen, true);

    EXPECT_EQ (optionsFile().getParentDirectory().getFileName(), "Settings");
    // Pins the layout: CR LF line endings, a blank line after the declaration, a two-space indent
    // and one element per option. True is stored as 1.
    EXPECT_EQ (optionsFile().loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Options>\r\n  <SendTipSeen value=\"1\"/>\r\n</Options>\r\n");
    EXPECT_TRUE (Options::getBool (OptionKeys::SendTipSeen, false));
}

TEST (Options, TextParsingRules)
{
    struct Case
    {
        const char* stored;
        bool b;
        int i;
        double d;
    };
    // Numbers are read up to the first character that does not fit, so "12abc" gives 12. A bool is
    // true when the integer reading is not 0, which makes "true" and "0.5" both false, although
    // "0.5" still reads as 0.5 for a double.
    const Case cases[] = {
        { "1", true, 1, 1.0 },       { "0", false, 0, 0.0 },   { "true", false, 0, 0.0 }, { "2", true, 2, 2.0 },    { "-1", true, -1, -1.0 },
        { "12abc", true, 12, 12.0 }, { "abc", false, 0, 0.0 }, { "  7", true, 7, 7.0 },   { "0.5", false, 0, 0.5 },
    };
    const juce::Identifier key ("ParseProbe");
    for (const auto& c : cases)
    {
        Options::setValue (key, c.stored);
        EXPECT_EQ (Options::getBool (key, true), c.b) << c.stored;
        // No row expects 99 or 9.5, so a getter that wrongly fell back to its default would be
        // caught.
        EXPECT_EQ (Options::getInt (key, 99), c.i) << c.stored;
        EXPECT_DOUBLE_EQ (Options::getDouble (key, 9.5), c.d) << c.stored;
    }

    // Empty text and a missing "value" attribute fall back to the defaults.
    Options::setValue (key, "");
    EXPECT_TRUE (Options::getBool (key, true));
    EXPECT_EQ (Options::getInt (key, 99), 99);
    EXPECT_DOUBLE_EQ (Options::getDouble (key, 9.5), 9.5);
    // A tree with no properties is saved as an element without a "value" attribute.
    Options::saveOption (juce::ValueTree (key), key);
    EXPECT_EQ (Options::getInt (key, 42), 42);
    EXPECT_EQ (Options::getValue (key, "d"), "d");

    // Stored forms.
    Options::setDouble (key, 0.25);
    EXPECT_EQ (Options::getValue (key), "0.250000");
    Options::setInt (key, -17);
    EXPECT_EQ (Options::getValue (key), "-17");
    // The default takes the six-decimal form of stored doubles too, so one third comes back as
    // 0.333333 even though nothing is stored.
    EXPECT_DOUBLE_EQ (Options::getDouble (juce::Identifier ("Missing"), 1.0 / 3.0), 0.333333);
}

TEST (Options, StringListsKeepEmptyItems)
{
    const juce::Identifier key ("ListProbe");
    // A missing list has no items at all, rather than one empty item.
    EXPECT_TRUE (Options::getStringList (key, {}, ",").isEmpty());
    Options::setStringList (key, { "a", "", "c" }, "u1", ",");
    // The empty middle item leaves two commas in a row, and splitting must not merge them, or
    // three items would come back as two.
    EXPECT_EQ (Options::getValue (key, {}, "u1"), "a,,c");
    EXPECT_EQ (Options::getStringList (key, "u1", ","), juce::StringArray ({ "a", "", "c" }));
}

TEST (Options, SavingMovesTheElementToTheEndAndDropsItsExtras)
{
    optionsFile().getParentDirectory().createDirectory();
    // Written straight to disk, as the setters offer no way to add an extra attribute or a child
    // element.
    optionsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Options>\n"
                                   "  <A value=\"1\" extra=\"x\"><child/></A>\n  <B value=\"2\"/>\n</Options>\n");
    Options::setValue (juce::Identifier ("A"), "3");

    const auto xml = parsedFile();
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 2);
    // A stood first in the file. Saving it replaces the old element with a new one at the end, so
    // B moves up to the front.
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "B");
    const auto* a = xml->getChildElement (1);
    EXPECT_EQ (a->getTagName(), "A");
    EXPECT_EQ (a->getStringAttribute ("value"), "3");
    EXPECT_FALSE (a->hasAttribute ("extra"));
    EXPECT_EQ (a->getNumChildElements(), 0);
}

TEST (Options, ChangesMadeByAnotherWriterSurviveTheNextSave)
{
    Options::setValue (juce::Identifier ("Mine"), "1");
    auto xml = parsedFile();
    xml->createNewChildElement ("Theirs")->setAttribute ("value", "x");
    // Goes past the store, whose tree in memory knows nothing of this element.
    xml->writeTo (optionsFile());

    // This save has to take in the file as it now stands. Writing the old tree alone would drop
    // Theirs and leave 2 elements instead of 3.
    Options::setValue (juce::Identifier ("Mine2"), "2");
    EXPECT_EQ (Options::getValue (juce::Identifier ("Theirs")), "x");
    EXPECT_EQ (parsedFile()->getNumChildElements(), 3);
}

TEST (Options, SuffixesAreStoredPerItemAndNotifyThePlainKey)
{
    RecordingListener listener;
    ListenerScope scope (listener);

    // Characters such as @, | and < cannot appear in an XML element name, so the id must be
    // encoded before it becomes part of one.
    const juce::String oddUser = "jo.smith@example.org|<1>";
    Options::setInt (OptionKeys::CollectionsViewPosition, 5, "user-1");
    Options::setInt (OptionKeys::CollectionsViewPosition, 9, oddUser);
    Options::setInt (OptionKeys::CollectionsViewPosition, 3);

    EXPECT_EQ (Options::getInt (OptionKeys::CollectionsViewPosition, 0, "user-1"), 5);
    EXPECT_EQ (Options::getInt (OptionKeys::CollectionsViewPosition, 0, oddUser), 9);
    EXPECT_EQ (Options::getInt (OptionKeys::CollectionsViewPosition, 0), 3);

    // The file stays well-formed whatever the id holds, and names round-trip.
    Options::releaseTree();
    const auto xml = parsedFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByName ("CollectionsViewPosition_user-1"), nullptr);
    EXPECT_NE (xml->getChildByName ("CollectionsViewPosition"), nullptr);
    EXPECT_EQ (Options::getInt (OptionKeys::CollectionsViewPosition, 0, oddUser), 9);
    EXPECT_EQ (Options::decodeNameSuffix (Options::encodeNameSuffix (oddUser)), oddUser);
    // Different ids must not end up in one element. 2E is the ASCII code of a dot: if a dot became
    // ".2E" while text already looking like that stayed as it was, both ids would give "a.2Eb".
    EXPECT_NE (Options::encodeNameSuffix ("a.b"), Options::encodeNameSuffix ("a.2Eb"));

    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return listener.keys.size() >= 3; }, 2000));
    // Pumping on after the third call gives a surplus notification time to arrive, so the
    // comparison below also rules out a fourth.
    orvanta::test::pumpFor (50);
    // Listeners get the key without its suffix, so they cannot tell from it which user's value has
    // changed.
    EXPECT_EQ (listener.keys, juce::StringArray ({ "CollectionsViewPosition", "CollectionsViewPosition", "CollectionsViewPosition" }));
    EXPECT_TRUE (listener.onMessageThread);
}

TEST (Options, ListenersAreCalledOncePerSaveOnTheMessageThread)
{
    RecordingListener listener, other;
    Options::getInstance()->addListener (&listener);
    Options::getInstance()->addListener (&listener); // a second registration is ignored
    Options::getInstance()->addListener (&other);

    // Saves from a second thread, to show that the listener is still called on the message thread.
    // The join makes sure the save is over before the test starts pumping.
    std::thread writer ([] { Options::setBool (OptionKeys::AutoplayEnabled, false); });
    writer.join();
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return listener.keys.size() >= 1; }, 2000));
    orvanta::test::pumpFor (50);
    EXPECT_EQ (listener.keys, juce::StringArray ({ "AutoplayEnabled" }));
    EXPECT_TRUE (listener.onMessageThread);

    Options::getInstance()->removeListener (&listener);
    Options::setBool (OptionKeys::AutoplayEnabled, true);
    // The second listener is the signal that the notification has gone round; without it, the
    // unchanged count of the first would prove nothing.
    orvanta::test::pumpUntil ([&] { return other.keys.size() >= 2; }, 2000);
    EXPECT_EQ (listener.keys.size(), 1);
    EXPECT_EQ (other.keys.size(), 2);

    // Audio set-up and removals notify nobody.
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "ALSA");
    Options::saveAudioSetupState (state);
    Options::removeOption (OptionKeys::AutoplayEnabled);
    // Silence cannot be waited for, so the test pumps for a fixed time instead.
    orvanta::test::pumpFor (100);
    EXPECT_EQ (other.keys.size(), 2);
    // The listener is a local variable and has to be unregistered before the test returns.
    Options::getInstance()->removeListener (&other);

    const auto restored = Options::getAudioSetup();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getTagName(), "DEVICESETUP");
    EXPECT_EQ (restored->getStringAttribute ("deviceType"), "ALSA");
    // The device state is kept as a child node of the option, not as text in its value.
    EXPECT_EQ (Options::loadOptionsTree (OptionKeys::audioSetup).getNumChildren(), 1);
}

TEST (Options, AutoHideTargetColumnIsPerPresetAndNotifiesThePlainKey)
{
    RecordingListener listener;
    ListenerScope scope (listener);

    EXPECT_TRUE (Options::getAutoHideTargetColumn());
    Options::setAutoHideTargetColumn (false);
    // While no view preset is stored, the key is built with -1.
    EXPECT_EQ (Options::getValue (juce::Identifier ("AutoHideTargetColumn_-1")), "0");
    EXPECT_FALSE (Options::getAutoHideTargetColumn());

    Options::setInt (OptionKeys::CurrentViewPreset, 3);
    // Preset 3 has no value of its own yet, so the default of true returns although the previous
    // preset was set to false.
    EXPECT_TRUE (Options::getAutoHideTargetColumn());
    Options::setAutoHideTargetColumn (false);
    EXPECT_EQ (Options::getValue (juce::Identifier ("AutoHideTargetColumn_3")), "0");

    // Three saves were made: the flag, the preset and the flag again. Entry 1 therefore belongs to
    // the preset, and the checks below look at 0 and 2.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return listener.keys.size() >= 3; }, 2000));
    EXPECT_EQ (listener.keys[0], "AutoHideTargetColumn");
    EXPECT_EQ (listener.keys[2], "AutoHideTargetColumn");
    EXPECT_TRUE (listener.keys[0] == OptionKeys::AutoHideTargetColumn.toString());
}

TEST (Options, DefaultsWithNoFile)
{
    EXPECT_EQ (Options::getValue (OptionKeys::ExportTarget, "Pro Tools"), "Pro Tools");
    EXPECT_EQ (Options::getValue (OptionKeys::DragActivationSize, "normal"), "normal");
    EXPECT_EQ (Options::getInt (OptionKeys::WaveformHeight, 330), 330);
    EXPECT_EQ (Options::getDefaultRenderer(), "OpenGL Renderer");
    EXPECT_DOUBLE_EQ (Options::getUIScaleFactor(), 1.0);
    EXPECT_EQ (Options::getDefaultLogLevel(), 1);
    EXPECT_EQ (Options::getTransferFormat(), 1);
    EXPECT_EQ (Options::getTranslationSourceLanguage(), "auto");
    EXPECT_EQ (Options::getInternalApiHostUrl(), Options::defaultApiHostUrl);
    EXPECT_FALSE (Options::isLogCategoryEnabled (2));
    EXPECT_TRUE (Options::getAutoHideTargetColumn());

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (Options::getRelinkFolder(), documents);
    EXPECT_EQ (Options::getExportCSVFolder(), documents);
    EXPECT_EQ (Options::getImageFolder(), documents);
    // A stored but empty path counts as not set and gives the documents folder.
    Options::setValue (OptionKeys::ImageFolder, "");
    EXPECT_EQ (Options::getImageFolder(), documents);

    // Ties a getter to its default and to the exact key under which its value is stored.
    struct BoolCase
    {
        bool (*getter)();
        bool expected;
        const char* name;
    };
    // The mixed casing of names such as highlightTermText is part of the stored key. Tidying it up
    // would cut users off from the values they have saved.
    const BoolCase bools[] = {
        { Options::getAutoplayEnabled, true, "AutoplayEnabled" },
        { Options::getStopPlaybackOnSearch, true, "StopPlaybackOnSearch" },
        { Options::getFollowSystemOutputDevice, true, "FollowSystemOutputDevice" },
        { Options::getThesaurusEnabled, true, "ThesaurusEnabled" },
        { Options::getScoreTextSearchResults, false, "ScoreTextSearchResults" },
        { Options::getHighlightTermText, true, "highlightTermText" },
        { Options::getHighlightTermBackground, true, "highlightTermBackground" },
        { Options::getTranslateEnabled, false, "TranslateEnabled" },
        { Options::getAutocompleteEnabled, true, "AutocompleteEnabled" },
        { Options::getCheckForUpdatesEnabled, true, "CheckForUpdatesEnabled" },
        { Options::getOfflineModeEnabled, false, "OfflineModeEnabled" },
        { Options::getLogScanFailures, true, "OptionLogScanFailures" },
        { Options::getImportFolderStructure, true, "importFolderStructure" },
        { Options::getRemapMissingFilesOnly, false, "RemapperRemapMissingFilesOnly" },
        { Options::getFocusFolderAfterExport, true, "focusFolderAfterExport" },
        { Options::getFocusDAWAfterExport, true, "focusDAWAfterExport" },
        { Options::getAutoHideDuringDragDrop, false, "AutoHideDuringDragDrop" },
        { Options::getPropagatePermissions, true, "PropagatePermissions" },
        { Options::getAutoLogoutOnShutdown, false, "AutoLogoutOnShutdown" },
    };
    for (const auto& b : bools)
    {
        EXPECT_EQ (b.getter(), b.expected) << b.name;
        // Storing the opposite of the default under this key lets the getter pass only if it reads
        // this very key, which catches a getter wired to another option.
        Options::setBool (juce::Identifier (b.name), ! b.expected);
        EXPECT_EQ (b.getter(), ! b.expected) << b.name << " reads its own key";
    }

    EXPECT_EQ (OptionKeys::allKeys().size(), OptionKeys::numKeys);
    // Adding a key means changing this sum. The 38 equals the number of per-destination export
    // keys: 8 tables times 5 destinations, less 2.
    EXPECT_EQ (OptionKeys::numKeys, 53 + 38);
    EXPECT_EQ (Options::getDefaultWindowState ("File Info"), "dockedRight");
    EXPECT_EQ (Options::getDefaultWindowState ("SearchFilters"), "748 89 331 182");
    EXPECT_EQ (Options::getDefaultWindowState ("Collections"), "270 117 426 278");
    // Panel names are compared as they are, so leaving out the space finds no default.
    EXPECT_EQ (Options::getDefaultWindowState ("FileInfo"), "");
    // The space is dropped when the key is built, since an XML element name cannot contain one.
    EXPECT_EQ (OptionKeys::panelWindowStateKey ("File Info").toString(), "FileInfoWindowState");
    EXPECT_EQ (OptionKeys::panelShowingKey ("File Info").toString(), "FileInfoShowing");
}

TEST (Options, PerDestinationExportDefaultsAndRules)
{
    const auto defaultFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads").getChildFile ("Orvanta Audio");
    EXPECT_EQ (Options::getDefaultExportFolder(), defaultFolder);

    struct Row
    {
        const char* dest;
        bool whole, autoFind, binOnly, hq;
        const char* rate;
        const char* depth;
        double handles;
    };
    // The last row shows that names match by exact case: "pro tools" misses the 48000 and 24 of
    // "Pro Tools" and gets "Original" for both.
    const Row rows[] = {
        { "Pro Tools", true, true, false, true, "48000", "24", 10.0 },
        { "Reaper", true, true, false, true, "Original", "Original", 10.0 },
        { "Adobe Premiere", true, true, false, true, "Original", "Original", 10.0 },
        { "Drag & Drop", false, true, false, false, "Original", "Original", 10.0 },
        { "Folder on Disk", false, true, false, true, "Original", "Original", 10.0 },
        { "pro tools", true, true, false, true, "Original", "Original", 10.0 }, // not a destination
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (Options::isWholeFileEnabled (r.dest), r.whole) << r.dest;
        EXPECT_EQ (Options::getAutoFindPath (r.dest), r.autoFind) << r.dest;
        EXPECT_EQ (Options::getSendToBinOnly (r.dest), r.binOnly) << r.dest;
        EXPECT_EQ (Options::getExportHighQuality (r.dest), r.hq) << r.dest;
        EXPECT_EQ (Options::getTransferSampleRate (r.dest), r.rate) << r.dest;
        EXPECT_EQ (Options::getTransferBitDepth (r.dest), r.depth) << r.dest;
        EXPECT_DOUBLE_EQ (Options::getHandleSize (r.dest), r.handles) << r.dest;
        EXPECT_EQ (Options::getExportPath (r.dest), defaultFolder) << r.dest;
    }

    // The keys follow no single pattern: the destination stands in the middle of this one and at
    // the end of the next. They cannot be built by joining a table name and a destination name.
    EXPECT_EQ (Options::getExportOptionKey (Options::ExportTable::autoFindPath, "Drag & Drop")->toString(), "AutoFindDragDropPath");
    EXPECT_EQ (Options::getExportOptionKey (Options::ExportTable::transferSampleRate, "Adobe Premiere")->toString(), "TransferSampleRatePremiere");
    EXPECT_FALSE (Options::getExportOptionKey (Options::ExportTable::handleSize, "Folder on Disk").has_value());

    Options::setBool (juce::Identifier ("WholeFileEnabledFolder"), true);
    // The stored true has no effect, because whole-file export stays off for this destination.
    EXPECT_FALSE (Options::isWholeFileEnabled ("Folder on Disk"));
    Options::setDouble (juce::Identifier ("HandleSizeReaper"), 2.5);
    EXPECT_DOUBLE_EQ (Options::getHandleSize ("Reaper"), 2.5);
    Options::setValue (juce::Identifier ("ExportPathReaper"), "");
    // An empty stored path falls back to the default folder, just as a missing one does.
    EXPECT_EQ (Options::getExportPath ("Reaper"), defaultFolder);
    Options::setValue (juce::Identifier ("ExportPathReaper"), "/srv/sounds");
    EXPECT_EQ (Options::getExportPath ("Reaper"), juce::File ("/srv/sounds"));
}

TEST (Options, RemapperTableRoundTripsPerUser)
{
    juce::StringPairArray map;
    // The separator occurs inside these paths, so it has to be escaped when the lists are joined.
    // The percent sign needs the same care: 7C is the ASCII code of |, and "/new/100%7C" must not
    // come back as "/new/100|".
    map.set ("/old/a|b", "/new/a|b");
    map.set ("/old/100%", "/new/100%7C");
    map.set ("/x", "/y");
    Options::setRemapperMap (map, "alice", "|");

    juce::StringPairArray bobs;
    bobs.set ("/b", "/c");
    Options::setRemapperMap (bobs, "bob", "|");

    const auto back = Options::getRemapperMap ("alice", "|");
    ASSERT_EQ (back.size(), 3);
    EXPECT_EQ (back["/old/a|b"], "/new/a|b");
    EXPECT_EQ (back["/old/100%"], "/new/100%7C");
    EXPECT_EQ (back["/x"], "/y");
    // Both users' tables are stored under the same keys with different suffixes, so neither save
    // may touch the other.
    EXPECT_EQ (Options::getRemapperMap ("bob", "|").size(), 1);

    // Three keys and two values: the third maps to itself. Keys differing
    // only in case collapse, the later value winning.
    Options::setValue (juce::Identifier ("RemapperMap_keys"), "/a|/B|/c|/b", "carol");
    Options::setValue (juce::Identifier ("RemapperMap_vals"), "/1|/2|/3", "carol");
    const auto carol = Options::getRemapperMap ("carol", "|");
    // Four keys leave three entries: "/b" has no value, maps to itself and replaces the "/2" held
    // for "/B".
    EXPECT_EQ (carol.size(), 3);
    EXPECT_EQ (carol["/b"], "/b");
    EXPECT_EQ (carol["/c"], "/3");

    Options::setRemapperMap ({}, "alice", "|");
    EXPECT_EQ (Options::getRemapperMap ("alice", "|").size(), 0);
    // Saving an empty map leaves no key list behind, so the read returns the caller's default.
    EXPECT_EQ (Options::getValue (juce::Identifier ("RemapperMap_keys"), "gone", "alice"), "gone");
}

TEST (Options, MalformedFileIsKeptAsideAndLogged)
{
    optionsFile().getParentDirectory().createDirectory();
    // The closing quote after the 1 is missing, so this does not parse as XML.
    optionsFile().replaceWithText ("<Options><Broken value=\"1/></Options>");

    EXPECT_TRUE (Options::getBool (OptionKeys::SendTipSeen, true)); // defaults
    // A save would overwrite the unreadable file, so its content is first kept under another name.
    Options::setBool (OptionKeys::SendTipSeen, true);

    const auto aside = optionsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "options.xml.corrupt-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), "<Options><Broken value=\"1/></Options>");
    ASSERT_NE (parsedFile(), nullptr);
    // Just the option saved above: the new file starts from an empty tree, and nothing is taken
    // over from the broken one.
    EXPECT_EQ (parsedFile()->getNumChildElements(), 1);

    const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("Options::saveOption:\tThe options file could not be read; it was kept as"));
}

TEST (Options, UnwritableSettingsFolderKeepsTheChangeInMemory)
{
    // A file in place of the Settings folder: the folder cannot be created
    // and the write fails (this holds for root too, unlike permissions).
    const auto settings = optionsFile().getParentDirectory();
    // The parent has to exist first, or the file that blocks the folder could not be written
    // either.
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("not a folder");

    RecordingListener listener;
    ListenerScope scope (listener);
    Options::setInt (OptionKeys::WaveformHeight, 200);
    EXPECT_EQ (Options::getInt (OptionKeys::WaveformHeight, 330), 200);
    // A change that could not be written to disk is still announced, and exactly once.
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return listener.keys.size() == 1; }, 2000));

    const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("Couldn't write file."));
}

TEST (Options, RemovalRewritesOnlyALoadedTree)
{
    Options::removeOption (OptionKeys::DefaultLogLevel);
    // With no tree and no file there is nothing to remove, and the call must not create an empty
    // file.
    EXPECT_FALSE (optionsFile().exists());

    Options::setInt (OptionKeys::DefaultLogLevel, 3);
    Options::setValue (OptionKeys::DefaultRenderer, "Software Renderer");
    Options::removeOption (OptionKeys::DefaultLogLevel);
    Options::removeOption (OptionKeys::DefaultRenderer);
    EXPECT_EQ (Options::getDefaultLogLevel(), 1);
    EXPECT_EQ (Options::getDefaultRenderer(), "OpenGL Renderer");
    // Both removals have to reach the disk, leaving a root element without children.
    EXPECT_EQ (parsedFile()->getNumChildElements(), 0);

    // After the tree was released a read loads the file again.
    Options::setInt (OptionKeys::WaveformHeight, 123);
    Options::releaseTree();
    EXPECT_EQ (Options::getInt (OptionKeys::WaveformHeight, 330), 123);
}

TEST (Options, ConcurrentReadersSeeWholeValues)
{
    std::atomic<bool> stop { false };
    // The readers count mismatches here, and the test checks the total after they have been
    // joined.
    std::atomic<int> bad { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back (
            [&]
            {
            while (! stop)
            {
                const auto v = Options::getValue (OptionKeys::CurrentDatabase, "none");
                // "none" is valid until the first save, and afterwards each value starts with
                // "db-". Other text would mean that a reader saw a value half replaced.
                if (v != "none" && ! v.startsWith ("db-"))
                    ++bad;
            }
        });
    for (int i = 0; i < 200; ++i)
        Options::setValue (OptionKeys::CurrentDatabase, "db-" + juce::String (i));
    // Must come before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ (bad.load(), 0);
    EXPECT_EQ (Options::getValue (OptionKeys::CurrentDatabase), "db-199");
}

TEST (Options, AfterShutdownReadsGiveDefaultsAndLoggingStillWorks)
{
    // Differs from the default of 1, so the read after the deletion shows whether the stored value
    // is really gone.
    Options::setInt (OptionKeys::DefaultLogLevel, 3);
    Options::setLogCategoryEnabled (6, true);
    // From here on getInstance() returns null instead of creating a new store, so the static
    // functions have to work without one.
    delete Options::getInstance();

    EXPECT_EQ (Options::getInstance(), nullptr);
    EXPECT_EQ (Options::getDefaultLogLevel(), 1);
    EXPECT_FALSE (Options::isLogCategoryEnabled (6));
    Options::setBool (OptionKeys::SendTipSeen, true); // ignored, no crash
    // The category switch went with the store and now reads as off, so this call only has to
    // return normally.
    VeskLogger::getInstance().logCategory (6, "after the store is gone");
    VeskLogger::getInstance().logError ("P:", "still logging");
    EXPECT_TRUE (VeskLogger::getInstance().getLogFile().loadFileAsString().contains ("still logging"));
}

TEST (Options, AFileNestedTooDeepReadsAsDefaultsAndIsKeptAside)
{
    // 100,000 levels (about 700 KB) would overflow the stack of a recursive
    // parser at every start.
    std::string levels ("<Options><SendTipSeen value=\"0\"/>");

    // Each level takes 3 characters to open and 4 to close, which makes 7 times 100,000, or
    // 700,000 in all.
    for (int i = 0; i < 100000; ++i)
        levels += "<a>";

    for (int i = 0; i < 100000; ++i)
        levels += "</a>";

    levels += "</Options>";
    const juce::String deep (levels);
    optionsFile().getParentDirectory().createDirectory();
    optionsFile().replaceWithText (deep);

    // The file is well formed; it is refused for its depth alone.
    EXPECT_EQ (Options::parseOptionsFile (optionsFile()), nullptr);
    EXPECT_TRUE (Options::getBool (OptionKeys::SendTipSeen, true)); // the defaults, not the file's "0"
    Options::setBool (OptionKeys::SendTipSeen, true);

    const auto aside = optionsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "options.xml.corrupt-*");
    ASSERT_EQ (aside.size(), 1);
    // The copy has to hold the complete text, so that nothing of the user's file is lost.
    EXPECT_EQ (aside[0].loadFileAsString(), deep);
    ASSERT_NE (parsedFile(), nullptr);
    EXPECT_EQ (parsedFile()->getNumChildElements(), 1);
}

TEST (Options, NestingUpToTheBoundIsReadAndMarkupDoesNotCount)
{
    // Elements nested exactly to the bound, with markup that looks like
    // tags but is none: comments, CDATA, quoted '>' and self-closing tags.
    juce::String text ("<?xml version=\"1.0\"?><!-- <a><a><a> --><Options>");
    // The Options element is itself one level, so one fewer fits inside. The self-closing tag in
    // the innermost element would be a level too deep if it counted.
    const int inner = Options::maxNestingDepth - 1;

    for (int i = 0; i < inner; ++i)
        text << "<n" << i << " note=\"a > b <c>\"><e/><![CDATA[<x><y>]]>";

    // Closing tags run backwards, because the element opened last has to be closed first.
    for (int i = inner - 1; i >= 0; --i)
        text << "</n" << i << ">";

    text << "</Options>";
    optionsFile().getParentDirectory().createDirectory();
    optionsFile().replaceWithText (text);
    auto xml = Options::parseOptionsFile (optionsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Options"));

    // One level more is refused.
    optionsFile().replaceWithText (text.replace ("<n0 ", "<deeper><n0 ").replace ("</n0>", "</n0></deeper>"));
    // The extra element around n0 makes the depth maxNestingDepth + 1, so the bound itself is the
    // last depth accepted.
    EXPECT_EQ (Options::parseOptionsFile (optionsFile()), nullptr);
}

TEST (Options, MalformedFilesFoundByTheFuzzTargetReadAsDefaults)
{
    // The text in what names the case in failure messages; base64 carries bytes that would be hard
    // to write as a string literal.
    struct Case
    {
        const char* what;
        const char* base64;
    };

    const Case cases[] = {
        { "a broken attribute list that a recursive XML parser looped on for ever",
          "PD94bWwgdmVyc2lvbj0icS4wIiBlbmNvZGluZz0iVVRGLTkiPz4NCjwhLS0gb3B0aW9ucyAtLT48T3B0aW9ucz4NCiAkPFNlbmRUaXBTZWXkbiAtdmFsdWXK3c6+3d+eimRpb091dHA8P3"
          "htbCB2ZXJzaW9uPSIxLjAiIGX///////////////////////////8tLT7/////////////////////////////////////////////////////////////////////////"
          "/////////////////////////////////25jb2Rpbmc9IlVURi00Ij8+QDwhLVItLSBvcHRpb25zIC0tPjxPcHRpb25zPg0KICA8U2VuZFRpcFNlZW4gdmFsdUhISEg8P0g=" },
        { "bytes that are no UTF-8 beside an unfinished entity in an attribute (read past the end of the text once)",
          "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4NCjwhLS0gb3BqaW9ucyAtLT48T3B0aW9ucz4NCiBVUCBkZXZpY2VUeXBlPSJBTFNBIiBhdWRpb091dHB1dERldmljZU"
          "5hbWU9ImEgJmd0O5ubQVsmcXVvdDldXSZndDsiLz4NCjwvT3B0aW9ucz4NCg==" },
    };

    optionsFile().getParentDirectory().createDirectory();

    for (auto& c : cases)
    {
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, c.base64)) << c.what;
        ASSERT_TRUE (optionsFile().replaceWithData (bytes.getData(), bytes.getDataSize())) << c.what;

        // Either outcome is accepted, a null result or a tree. If there is a tree, its root must
        // be Options.
        if (auto xml = Options::parseOptionsFile (optionsFile()))
        {
            EXPECT_TRUE (xml->hasTagName ("Options")) << c.what;
        }

        // Drops the tree in memory, so that the read below has to go to the file just written and
        // not to an earlier case.
        Options::releaseTree();
        EXPECT_TRUE (Options::getBool (OptionKeys::SendTipSeen, true)) << c.what;
    }
}
