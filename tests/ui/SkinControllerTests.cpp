/*
 * Reads skins from text and from files, applies them to a look and feel and watches who is told.
 * parseSkin turns a JSON text into a map from name to colour; loadSkin puts such a map in the
 * controller and tells the listeners; applySkin then copies the colours whose names are known. The
 * file tests write their skins into the real Themes folder before they make the controller, so
 * that its scan and loadSkin can find them.
 */
#include "core/ResourceUtilities.h"
#include "ui/look/ColourIds.h"
#include "ui/look/SkinController.h"

#include <gtest/gtest.h>

namespace
{
// A skin file in the test resources' Themes folder, removed again. Names are
// unique because test processes run side by side.
struct SkinFile
{
    explicit SkinFile (const juce::String& content)
        : name ("test-skin-" + juce::Uuid().toString())
        , file (ResourceUtilities::getThemesFolder().getChildFile (name + ".json"))
    {
        // The folder may not exist yet, and the write would then fail.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
    }
    ~SkinFile() { file.deleteFile(); }

    // Has to stay declared before file, whose initialiser reads it: members are set up in the
    // order of declaration.
    juce::String name;
    juce::File file;
};

// Entries are pasted in as raw JSON, separated by commas; an empty text gives an empty list. The
// members "meta" and "other" are there to be passed over by the reader.
juce::String skinWith (const juce::String& entries) { return R"({ "meta": 1, "data": { "other": true, "colours": [ )" + entries + " ] } }"; }

struct RecordingListener : SkinChangeListener
{
    void skinChanged (SkinApplier& applier) override
    {
        // Recorded before onCall runs, so the call counts whatever onCall does to the controller.
        calls.add (&applier);
        if (onCall)
            onCall();
    }
    juce::Array<SkinApplier*> calls;
    std::function<void()> onCall;
};

struct ColourCase
{
    // The JSON entries, followed by the name to look up among the colours read.
    const char* entries;
    const char* name;
    juce::uint32 expected; // 0 together with present false: no entry
    bool present;
};
} // namespace

// Up to six hex digits give an opaque colour, filled with zeros on the left: "#0FF88" becomes
// FF00FF88. Eight digits bring their own alpha, even when it is 00, and of more than eight the
// last eight count. When an entry has both forms, hex wins over rgba.
TEST (SkinController, ColourEntriesAreReadByTheTable)
{
    // In rgba, the first three numbers keep only their low byte, so 256 becomes 0. Beyond the
    // integer range, 1e300 counts as 2147483647, whose low byte is FF, and -1e300 as the lowest
    // integer, whose low byte is 00. Alpha is a fraction limited to 0 to 1: 0.5 gives 80, 7.5
    // gives FF, and a missing one is opaque. Fewer than three numbers give no entry.
    const ColourCase cases[] = {
        { R"({ "name": "textA", "hex": "FF8800" })", "textA", 0xFFFF8800u, true },
        { R"({ "name": "textA", "hex": "#FF8800" })", "textA", 0xFFFF8800u, true },
        { R"({ "name": "textA", "hex": "80FF8800" })", "textA", 0x80FF8800u, true },
        { R"({ "name": "textA", "hex": "#80FF8800" })", "textA", 0x80FF8800u, true },
        { R"({ "name": "textA", "hex": "1280FF8800" })", "textA", 0x80FF8800u, true },
        { R"({ "name": "textA", "hex": "#00FF8800" })", "textA", 0x00FF8800u, true },
        { R"({ "name": "textA", "hex": "#0FF88" })", "textA", 0xFF00FF88u, true },
        { R"({ "name": "textA", "rgba": [255, 136, 0, 0.5] })", "textA", 0x80FF8800u, true },
        { R"({ "name": "textA", "rgba": [255, 136, 0] })", "textA", 0xFFFF8800u, true },
        { R"({ "name": "textA", "rgba": [256, 0, 0] })", "textA", 0xFF000000u, true },
        { R"({ "name": "textA", "rgba": [1, 2, 3, 7.5] })", "textA", 0xFF010203u, true },
        { R"({ "name": "textA", "rgba": [1, 2, 3, -1] })", "textA", 0x00010203u, true },
        // Numbers beyond the integer range count as its nearest end.
        { R"({ "name": "textA", "rgba": [1e300, 136, 0] })", "textA", 0xFFFF8800u, true },
        { R"({ "name": "textA", "rgba": [-1e300, 2, 3] })", "textA", 0xFF000203u, true },
        { R"({ "name": "textA", "rgba": [1, 2, 3, 1e309] })", "textA", 0xFF010203u, true },
        { R"({ "name": "textA", "rgba": [1, 2, 3, -1e300] })", "textA", 0x00010203u, true },
        { R"({ "name": "textA", "hex": "FF8800", "rgba": [0, 0, 255] })", "textA", 0xFFFF8800u, true },
        { R"({ "name": "textA" })", "textA", 0, false },
        { R"({ "name": "textA", "rgba": [1, 2] })", "textA", 0, false },
        { R"({ "name": "textA", "rgba": "1,2,3" })", "textA", 0, false },
        { R"({ "hex": "FF8800" })", "", 0, false },
        { R"("textA")", "textA", 0, false },
        { R"({ "name": "textA", "hex": "FF8800" }, { "name": "textB", "linkedColour": "textA" })", "textB", 0xFFFF8800u, true },
        { R"({ "name": "textB", "linkedColour": "textA" }, { "name": "textA", "hex": "FF8800" })", "textB", 0x00000000u, true },
        { R"({ "name": "textA", "hex": "111111" }, { "name": "textA", "hex": "222222" })", "textA", 0xFF222222u, true },
        { R"({ "name": 42, "hex": "123456" })", "42", 0xFF123456u, true },
        { R"({ "name": "notAColour", "hex": "123456" })", "notAColour", 0xFF123456u, true },
    };

    // A link takes its colour from the entries read so far. One that points to a later entry still
    // makes an entry, but a fully transparent black one. When a name comes twice, the later entry
    // wins.
    for (const auto& c : cases)
    {
        std::map<juce::String, juce::Colour> colours;
        ASSERT_TRUE (SkinController::parseSkin (skinWith (c.entries), colours)) << c.entries;

        // Looked up with find, as operator[] would add the missing name and hide its absence.
        const auto it = colours.find (c.name);
        EXPECT_EQ (it != colours.end(), c.present) << c.entries;
        if (c.present && it != colours.end())
        {
            EXPECT_EQ (it->second.getARGB(), c.expected) << c.entries;
        }
    }
}

TEST (SkinController, TextsThatAreNoSkinAreRefused)
{
    const char* texts[] = { "", "not json", "[1, 2]", R"({ "colours": [] })", R"({ "data": { "colour": [] } })", R"({ "data": [ { "colours": [] } ] })" };
    for (auto* text : texts)
    {
        // Starts with one colour, so a refusal that cleared the map first would show.
        std::map<juce::String, juce::Colour> colours { { "textA", juce::Colours::red } };
        EXPECT_FALSE (SkinController::parseSkin (text, colours)) << text;
        EXPECT_EQ (colours.size(), 1u) << "left untouched: " << text;
    }

    // A "colours" member that is no array counts as an empty one.
    std::map<juce::String, juce::Colour> colours { { "textA", juce::Colours::red } };
    // Unlike a refusal, a successful read replaces what the map held, so red is gone.
    EXPECT_TRUE (SkinController::parseSkin (R"({ "data": { "colours": 5 } })", colours));
    EXPECT_TRUE (colours.empty());
}

TEST (SkinController, LoadsDarkModeFromTheResourcesThemesFolder)
{
    // No loadSkin here: a new controller already holds the colours of Dark Mode.
    SkinController controller;

    EXPECT_TRUE (controller.getAvailableSkins().contains ("Dark Mode"));
    EXPECT_EQ (controller.getColours().size(), skinColourIds().size());

    const auto text = ResourceUtilities::getThemesFolder().getChildFile ("Dark Mode.json").loadFileAsString();
    std::map<juce::String, juce::Colour> expected;
    ASSERT_TRUE (SkinController::parseSkin (text, expected));
    EXPECT_EQ (controller.getColours(), expected);
}

TEST (SkinController, ApplyingSetsNamedColoursAndLeavesTheRest)
{
    SkinFile skin (skinWith (R"({ "name": "textA", "hex": "FF8800" }, { "name": "levelMeterGradientLow", "hex": "010203" },
                               { "name": "textEditorText", "hex": "0A0B0C" }, { "name": "unknownName", "hex": "FFFFFF" })"));
    SkinController controller;
    controller.loadSkin (skin.name);
    // The unknown name is kept in the map and counts here; it is only passed over when the skin is
    // applied.
    ASSERT_EQ (controller.getColours().size(), 4u);

    juce::LookAndFeel_V3 lnf;
    lnf.setColour (ColourIds::textB, juce::Colour (0xFF123456u));
    controller.applySkin (lnf);

    EXPECT_EQ (lnf.findColour (ColourIds::textA), juce::Colour (0xFFFF8800u));
    EXPECT_EQ (lnf.findColour (ColourIds::levelMeterGradientLow), juce::Colour (0xFF010203u));
    // Some skin names stand for the framework's own ids, as textEditorText does for the text
    // editor's text colour.
    EXPECT_EQ (lnf.findColour (juce::TextEditor::textColourId), juce::Colour (0xFF0A0B0Cu));
    EXPECT_EQ (lnf.findColour (ColourIds::textB), juce::Colour (0xFF123456u)) << "not named by the skin";
}

TEST (SkinController, AnEmptyColourListClearsTheColoursAndAppliesNothing)
{
    SkinFile skin (skinWith (""));
    SkinController controller;
    // Without colours to begin with, the check for an empty map below would prove nothing.
    ASSERT_FALSE (controller.getColours().empty());

    RecordingListener listener;
    controller.addListener (&listener);
    controller.loadSkin (skin.name);
    EXPECT_TRUE (controller.getColours().empty());
    // An empty list is still a valid skin, so the listener is told once, unlike with a skin that
    // cannot be read.
    EXPECT_EQ (listener.calls.size(), 1);

    juce::LookAndFeel_V3 lnf;
    lnf.setColour (ColourIds::textA, juce::Colour (0xFF123456u));
    controller.applySkin (lnf);
    EXPECT_EQ (lnf.findColour (ColourIds::textA), juce::Colour (0xFF123456u));
}

TEST (SkinController, AnUnreadableSkinChangesNothingAndTellsNobody)
{
    SkinFile broken ("{ not json");
    SkinFile noColours (R"({ "data": { } })");

    SkinController controller;
    // A copy, since auto drops any reference; it cannot follow later changes in the controller.
    const auto before = controller.getColours();

    RecordingListener listener;
    controller.addListener (&listener);
    // Three ways to fail: no file at all, a file that is not JSON, and good JSON without a
    // "colours" member.
    controller.loadSkin ("no such skin " + juce::Uuid().toString());
    controller.loadSkin (broken.name);
    controller.loadSkin (noColours.name);

    EXPECT_EQ (controller.getColours(), before);
    EXPECT_TRUE (listener.calls.isEmpty());
}

TEST (SkinController, ListenersAreAddedOnceAndToldLastFirst)
{
    SkinFile skin (skinWith (R"({ "name": "textA", "hex": "FF8800" })"));
    SkinController controller;

    juce::Array<int> order;
    RecordingListener first, second, removedDuringCall;
    first.onCall = [&] { order.add (1); };
    second.onCall = [&]
    {
        order.add (2);
        // Takes out a listener whose turn is still to come in the same round, so the round has to
        // cope with a list that shrinks under it.
        controller.removeListener (&removedDuringCall);
    };
    removedDuringCall.onCall = [&] { order.add (3); };

    controller.addListener (&removedDuringCall);
    controller.addListener (&first);
    controller.addListener (&second);
    // The repeat neither adds a second call nor moves the listener to the end, which would give 1
    // before 2.
    controller.addListener (&first);
    controller.addListener (nullptr);

    controller.loadSkin (skin.name);
    // Told last first: second, then first. The 3 would have come after them, but second has
    // removed that listener by then.
    EXPECT_EQ (order, juce::Array<int> ({ 2, 1 }));
    ASSERT_EQ (first.calls.size(), 1);
    EXPECT_EQ (first.calls[0], &controller);
}

TEST (SkinController, ScanningSkipsFilesThatAreNotJson)
{
    SkinFile good (skinWith (""));
    // Written before the controller is made, so the scan meets both the good file and the broken
    // one.
    SkinFile bad ("{ broken");

    SkinController controller;
    EXPECT_TRUE (controller.getAvailableSkins().contains (good.name));
    EXPECT_FALSE (controller.getAvailableSkins().contains (bad.name));
    EXPECT_TRUE (controller.getLastScanError().isNotEmpty());
}

// A file nested deep enough to exhaust the JSON parser's recursion is no
// skin: it is refused, by the reading and by the scan, without being parsed.
TEST (SkinController, ASkinNestedTooDeepIsRefusedUnparsed)
{
    // The brackets balance, so it is the depth of 500000 and not a syntax error that has the text
    // refused.
    const auto deep = "{ \"data\": { \"colours\": " + juce::String::repeatedString ("[", 500000) + juce::String::repeatedString ("]", 500000) + " } }";
    std::map<juce::String, juce::Colour> colours { { "textA", juce::Colours::red } };
    EXPECT_FALSE (SkinController::parseSkin (deep, colours));
    EXPECT_EQ (colours.size(), 1u);

    SkinFile bad (deep);
    SkinController controller;
    EXPECT_FALSE (controller.getAvailableSkins().contains (bad.name));

    // The nesting of a real skin, with brackets inside its texts, still reads.
    EXPECT_TRUE (SkinController::parseSkin (skinWith (R"({ "name": "textA [{", "hex": "#FF8800" })"), colours));
}
