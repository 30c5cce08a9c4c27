/*
 * Exercises a sound record that keeps its fields in a juce::ValueTree beside a changed flag,
 * together with the text helpers that feed searching and sorting. The tests fill fields either
 * through setProperty, which raises the flag, or directly through the tree, which leaves it alone;
 * that difference lets them show which methods raise it themselves. Derived fields are checked
 * after an explicit update call, since they are computed from the source fields at that moment.
 * Records whose tree has been made invalid are tried as well, and have to give empty answers.
 */
#include "core/MakeValidUtf8.h"
#include "core/SoundFields.h"
#include "core/VeskSound.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds the array form in which list fields such as userLib and multimonoFiles are stored. The
// items become juce::String first, so the array holds text values.
juce::var listOf (std::initializer_list<const char*> items)
{
    juce::Array<juce::var> values;
    for (auto* item : items)
        values.add (juce::String (item));
    return values;
}

// Goes through CharPointer_UTF8 because the plain const char* constructor of juce::String expects
// ASCII, and the tests pass bytes above 127.
juce::String rawBytes (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); }

// Counts the property callbacks of a tree. A ValueTree sends none when a property is set to the
// value it already has, so the count tells real changes from repeated writes.
struct CountingListener : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    int count = 0;
};
} // namespace

TEST (VeskSound, DefaultRecordIsEmpty)
{
    VeskSound s;
    EXPECT_TRUE (s.tree.isValid());
    EXPECT_EQ (s.tree.getType().toString(), "SoundProperties");
    EXPECT_EQ (s.tree.getNumProperties(), 0);
    EXPECT_FALSE (s.changed);
    // Reading a field that was not set gives a void var and does not create the property.
    EXPECT_TRUE (s.getProperty (SoundFields::filename).isVoid());
}

TEST (VeskSound, SetPropertyMarksChangedEvenWhenEqual)
{
    VeskSound s;
    s.tree.setProperty (SoundFields::filename, "a", nullptr);
    CountingListener listener;
    s.tree.addListener (&listener);
    // Writing the stored value again raises the flag although the tree stays silent. The flag
    // therefore says that something was written, not that a value differs.
    s.setProperty (SoundFields::filename, "a");
    EXPECT_TRUE (s.changed);
    EXPECT_EQ (listener.count, 0);
    s.setProperty (SoundFields::filename, "b");
    EXPECT_EQ (listener.count, 1);
    // The tree keeps a plain pointer to the listener, which is destroyed before the record, so it
    // has to be taken off first.
    s.tree.removeListener (&listener);
}

TEST (VeskSound, CopyDeepCopiesAssignmentShares)
{
    VeskSound source;
    source.setProperty (SoundFields::filename, "one");

    VeskSound copy (source);
    EXPECT_TRUE (copy.changed);
    // The copy constructor clones the tree, so this write does not reach the source.
    copy.setProperty (SoundFields::filename, "two");
    EXPECT_EQ (source.getProperty (SoundFields::filename).toString(), "one");

    VeskSound assigned;
    // Assignment makes both records refer to the same tree data, as assigning a ValueTree does. A
    // write through either one shows in both; code that needs an independent record has to use the
    // copy constructor.
    assigned = source;
    assigned.setProperty (SoundFields::filename, "three");
    EXPECT_EQ (source.getProperty (SoundFields::filename).toString(), "three");
    EXPECT_TRUE (assigned.tree == source.tree);
}

TEST (VeskSound, GetId)
{
    VeskSound s;
    s.setProperty (SoundFields::veskUUID, "uuid");
    EXPECT_EQ (s.getId(), "uuid");
    // An empty soundID does not count as an id, so veskUUID still answers. Once soundID holds text
    // it takes precedence.
    s.setProperty (SoundFields::soundID, "");
    EXPECT_EQ (s.getId(), "uuid");
    s.setProperty (SoundFields::soundID, "cloud-1");
    EXPECT_EQ (s.getId(), "cloud-1");

    VeskSound none;
    // Assigning {} makes the tree invalid, which is different from a valid tree without
    // properties.
    none.tree = {};
    EXPECT_EQ (none.getId(), "");
}

TEST (VeskSound, CloudTest)
{
    // A null pointer leaves that property unset, so a row shows just the fields it is about.
    struct Case
    {
        const char* filePath;
        const char* previewUrl;
        const char* downloadUrl;
        bool withUserLib;
        bool cloud;
    };
    const Case cases[] = {
        { "Cloud", nullptr, nullptr, false, true },          { "CloudCache", nullptr, nullptr, false, true },
        { "/sounds/a.wav", nullptr, nullptr, true, false },  { nullptr, "https://x/p.mp3", nullptr, false, true },
        { nullptr, nullptr, "http://x/d.wav", false, true }, { nullptr, nullptr, "HTTP://x/d.wav", false, false },
        { "cloud", nullptr, nullptr, false, false },         { nullptr, nullptr, nullptr, false, false },
    };
    for (const auto& c : cases)
    {
        VeskSound s;
        if (c.filePath)
            s.setProperty (SoundFields::filePath, c.filePath);
        if (c.previewUrl)
            s.setProperty (SoundFields::previewUrl, c.previewUrl);
        if (c.downloadUrl)
            s.setProperty (SoundFields::downloadUrl, c.downloadUrl);
        if (c.withUserLib)
            s.setProperty (SoundFields::userLib, listOf ({ "c1" }));
        EXPECT_EQ (s.isCloud(), c.cloud) << (c.filePath ? c.filePath : "") << (c.downloadUrl ? c.downloadUrl : "");
    }

    VeskSound invalid;
    invalid.tree = {};
    EXPECT_FALSE (invalid.isCloud());
}

TEST (VeskSound, CloudTestRepairsALostCloudSound)
{
    VeskSound s;
    // Written through the tree so that changed stays false; otherwise the later check could not
    // show that isCloud raised it.
    s.tree.setProperty (SoundFields::userLib, listOf ({ "c1" }), nullptr);
    ASSERT_FALSE (s.changed);
    // This query also writes. A record with a non-empty userLib but neither path nor URL is taken
    // for a cloud sound, gets "CloudCache" as its filePath and is marked changed.
    EXPECT_TRUE (s.isCloud());
    EXPECT_EQ (s.getProperty (SoundFields::filePath).toString(), "CloudCache");
    EXPECT_TRUE (s.changed);

    VeskSound emptyList;
    // An empty list names no library, so nothing is repaired.
    emptyList.setProperty (SoundFields::userLib, juce::Array<juce::var>());
    EXPECT_FALSE (emptyList.isCloud());
}

TEST (VeskSound, AudioUrl)
{
    VeskSound cloud;
    cloud.setProperty (SoundFields::previewUrl, "https://example.invalid/p.mp3");
    EXPECT_EQ (cloud.getAudioUrl().toString (false), "https://example.invalid/p.mp3");

    VeskSound local;
    // The blank in the name has to survive the way through juce::URL and back to a file.
    local.setProperty (SoundFields::filePath, "/sounds/a b.wav");
    EXPECT_TRUE (local.getAudioUrl().isLocalFile());
    EXPECT_EQ (local.getAudioUrl().getLocalFile().getFullPathName(), "/sounds/a b.wav");
}

TEST (VeskSound, ChannelsAndMultimonoFiles)
{
    VeskSound multi;
    multi.setProperty (SoundFields::multimonoFiles, listOf ({ "/a.L.wav", "/a.C.wav", "/a.R.wav", "/a.S.wav" }));
    // Contradicts the list on purpose: the four files win over a channelNumber of 1.
    multi.setProperty (SoundFields::channelNumber, 1);
    EXPECT_EQ (multi.getNumChannels(), 4);
    EXPECT_EQ (multi.getMultimonoFiles()[2], "/a.R.wav");

    // Text is parsed as a number, so "2" gives 2. Text that does not start with a number, and a
    // missing value, give 0.
    const juce::var channelValues[] = { 2, "2", "x2", juce::var() };
    const int expected[] = { 2, 2, 0, 0 };
    for (int i = 0; i < 4; ++i)
    {
        VeskSound s;
        s.setProperty (SoundFields::channelNumber, channelValues[i]);
        EXPECT_EQ (s.getNumChannels(), expected[i]) << i;
    }

    VeskSound notAList;
    // A plain string is not treated as a list with one entry.
    notAList.setProperty (SoundFields::multimonoFiles, "a");
    EXPECT_TRUE (notAList.getMultimonoFiles().isEmpty());
}

TEST (VeskSound, TextForms)
{
    VeskSound s;
    // Lists are joined with a comma and no blank, whichever of the two functions renders them.
    s.setProperty (SoundFields::userLib, listOf ({ "a", "b" }));
    s.setProperty (SoundFields::bitDepth, 2);
    EXPECT_EQ (s.getPropertyAsString (SoundFields::userLib), "a,b");
    EXPECT_EQ (s.getPropertyAsString (SoundFields::bitDepth), "2");
    EXPECT_EQ (s.getPropertyAsString (SoundFields::album), "");
    EXPECT_EQ (propertyToDisplayString (s.tree, SoundFields::userLib), "a,b");
    EXPECT_EQ (propertyToDisplayString ({}, SoundFields::userLib), "");
}

TEST (VeskSound, FileNameWords)
{
    // The extension goes, separators become blanks, and a blank is put before a capital that
    // starts a new word. In a run of capitals the last one belongs to the next word: HTTPServer
    // splits before "Se", giving "HTTP Server". Digits stay attached, "/" is no separator, and a
    // trailing blank survives when there is no extension to remove.
    const std::pair<const char*, const char*> cases[] = {
        { "DoorSlam.wav ", "Door Slam" },
        { "Door_Slam01.wav ", "Door Slam01" },
        { "ABc", "A Bc" },
        { "Car-Pass+By,Fast", "Car Pass By Fast" },
        { "a.b.c.wav", "a b c" },
        { "NoExtension ", "No Extension " },
        { "HTTPServer", "HTTP Server" },
        { "a*b!c@d#e$f%g^h&i", "a b c d e f g h i" },
        { "a/b", "a/b" },
        { "", "" },
    };
    for (auto [in, out] : cases)
        EXPECT_EQ (splitFileNameWords (in), std::string (out)) << in;
}

TEST (VeskSound, SearchTexts)
{
    VeskSound s;
    s.setProperty (SoundFields::filename, "DoorSlam.wav");
    s.setProperty (SoundFields::artist, "Bob");

    // Unset fields still leave their separators in the text, hence the blanks at the end. The
    // false form also puts the raw file name and two blanks in front of the split words.
    const auto spaces18 = juce::String::repeatedString (" ", 18);
    EXPECT_EQ (s.buildSearchText (false), "DoorSlam.wav  Door Slam Bob" + spaces18);
    EXPECT_EQ (s.buildSearchText (true), "Door Slam Bob" + spaces18);

    // Cleared by hand because the setProperty calls above raised it. The update below must fill
    // both search fields without raising it again.
    s.changed = false;
    s.updateSearchableFields();
    EXPECT_FALSE (s.changed);
    EXPECT_EQ (s.getProperty (SoundFields::searchable).toString(), "DoorSlam.wav  Door Slam Bob" + spaces18);
    EXPECT_EQ (s.getProperty (SoundFields::searchableForAutocomplete).toString(), "Door Slam Bob" + spaces18);

    VeskSound empty;
    EXPECT_EQ (empty.buildSearchText (true), juce::String::repeatedString (" ", 20));
    // A valid record without fields still gives its separators; an invalid tree gives no text at
    // all.
    empty.tree = {};
    EXPECT_EQ (empty.buildSearchText (false), "");
}

TEST (VeskSound, SearchTextRepairsInvalidUtf8)
{
    VeskSound s;
    // 0xC3 opens a two-byte sequence, but "b" cannot continue it, so the lone byte becomes "?" and
    // the "b" is kept. The literal is split because "\xC3b" would be read as one longer hex
    // escape.
    s.tree.setProperty (SoundFields::artist,
                        rawBytes ("B\xC3"
                                  "b"),
                        nullptr);
    const auto text = s.buildSearchText (true);
    EXPECT_TRUE (text.contains ("B?b")) << text;
}

TEST (VeskSound, NormalizedTwins)
{
    VeskSound s;
    s.tree.setProperty (SoundFields::filename, "Door SLAM.wav", nullptr);
    s.tree.setProperty (SoundFields::category, "Foley ROOM Tone", nullptr);
    // Just text gets a twin. The number 120 leaves bpm_normalized as it was, and the unset artist
    // gets no twin.
    s.tree.setProperty (SoundFields::bpm, 120, nullptr);
    s.tree.setProperty (SoundFields::bpm_normalized, "keep", nullptr);
    s.updateNormalizedFields();
    EXPECT_TRUE (s.changed);
    EXPECT_EQ (s.getProperty (SoundFields::filename_normalized).toString(), "door slam.wav");
    EXPECT_EQ (s.getProperty (SoundFields::category_normalized).toString(), "foley room tone");
    EXPECT_EQ (s.getProperty (SoundFields::bpm_normalized).toString(), "keep");
    EXPECT_FALSE (s.tree.hasProperty (SoundFields::artist_normalized));

    VeskSound invalid;
    invalid.tree = {};
    invalid.updateNormalizedFields();
    // The flag is raised even when there was no valid tree to update, unlike in
    // updateSearchableFields.
    EXPECT_TRUE (invalid.changed);
}

TEST (VeskSound, TwinsOfAccentedAndNonLatinCapitalsEqualThoseOfTheirLowerCaseForms)
{
    // Names that differ only in letter case must meet in their twins, or a
    // sort on the twin puts them apart.
    const char* const pairs[][2] = {
        { "\xC3\x84RGER.wav", "\xC3\xA4rger.wav" }, // ÄRGER / ärger
        { "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9" }, // ÉTÉ / été
        { "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1" }, // ΣΟΦΙΑ / σοφια
        { "\xD0\x9C\xD0\x9E\xD0\xA0\xD0\x95", "\xD0\xBC\xD0\xBE\xD1\x80\xD0\xB5" }, // МОРЕ / море
    };
    // The second string of a pair serves both as input and as the expected twin, since text that
    // is already lower case must come back unchanged.
    for (const auto& pair : pairs)
    {
        VeskSound upper, lower;
        upper.tree.setProperty (SoundFields::filename, rawBytes (pair[0]), nullptr);
        lower.tree.setProperty (SoundFields::filename, rawBytes (pair[1]), nullptr);
        upper.updateNormalizedFields();
        lower.updateNormalizedFields();
        EXPECT_EQ (upper.getProperty (SoundFields::filename_normalized).toString(), rawBytes (pair[1])) << pair[0];
        EXPECT_EQ (upper.getProperty (SoundFields::filename_normalized), lower.getProperty (SoundFields::filename_normalized)) << pair[0];
    }

    VeskSound invalid;
    // The length of 8 counts bytes: three for BAD, one for 0xFF, four for BYTE. The literal is
    // split because the B after \xFF would be read as another hex digit.
    invalid.tree.setProperty (SoundFields::description,
                              juce::String::fromUTF8 ("BAD\xFF"
                                                      "BYTE",
                                                      8),
                              nullptr);
    invalid.updateNormalizedFields();
    // Compared as bytes to show that lower-casing keeps the stray 0xFF. Building a search text
    // replaces such a byte; making a twin does not.
    EXPECT_EQ (std::string (invalid.getProperty (SoundFields::description_normalized).toString().toRawUTF8()), "bad\xFF"
                                                                                                               "byte");
}

TEST (MakeValidUtf8, Repairs)
{
    struct Case
    {
        const char* in;
        bool strip;
        const char* out;
    };
    const Case cases[] = {
        { "plain text", false, "plain text" },       { "a\x80z", false, "a?z" },       { "a\xC3", false, "a?" },  { "a\xE2\x82z", false, "a?z" },
        { "x\\u0000y\\0z", false, "x\\u0000y\\0z" }, { "x\\u0000y\\0z", true, "xyz" }, { "\\u00000", true, "0" },
    };
    for (const auto& c : cases)
    {
        auto text = rawBytes (c.in);
        const auto result = makeValidUtf8 (text, c.strip);
        EXPECT_EQ (result, juce::String (c.out)) << c.in;
        // The argument is repaired in place, and the returned text equals it.
        EXPECT_EQ (text, result);
    }

    // A complete two-byte character has to pass unchanged, even with stripping on.
    auto accented = juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9"));
    EXPECT_EQ (makeValidUtf8 (accented, true), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
}
