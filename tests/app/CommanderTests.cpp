/*
 * Checks the command table of Commander: its ids, names, categories, default keys and flags, and
 * which commands perform() accepts. The helpers read the table through the same calls that JUCE's
 * command manager makes, so most tests need no window and pass a null workspace. The test of
 * enabled and ticked states passes a FakeWorkspace instead, changes its fields and reads the flags
 * again.
 */
#include "ShellFakes.h"
#include "app/CommandIds.h"
#include "app/Commander.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using orvanta::test::FakeWorkspace;

namespace
{
// Asks the commander anew on each call, so a test can change the workspace and see the new flags
// at once.
juce::ApplicationCommandInfo infoFor (Commander& c, juce::CommandID id)
{
    juce::ApplicationCommandInfo info (id);
    c.getCommandInfo (id, info);
    return info;
}

juce::Array<juce::CommandID> allIds (Commander& c)
{
    juce::Array<juce::CommandID> ids;
    c.getAllCommands (ids);
    return ids;
}
} // namespace

TEST (Commander, DescribesExactly157ConsecutiveCommands)
{
    juce::ApplicationCommandManager manager;
    Commander commander (manager, nullptr);
    const auto ids = allIds (commander);

    // Stops the test on a wrong count, since the lines below rely on the list being filled. The
    // ids confirm the number: 0xA6 - 0x0A + 1 = 166 - 10 + 1 = 157.
    ASSERT_EQ (ids.size(), 157);
    EXPECT_EQ (ids.getFirst(), 0x20000A);
    EXPECT_EQ (ids.getLast(), 0x2000A6);
    // Steps of exactly one also rule out duplicate ids and gaps.
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], ids[i - 1] + 1);

    int placeholders = 0;
    for (const auto id : ids)
    {
        const auto info = infoFor (commander, id);
        EXPECT_TRUE (info.shortName.isNotEmpty()) << std::hex << id;
        EXPECT_TRUE (commander.getCategories().contains (info.categoryName) || info.categoryName == "Debugging") << info.categoryName;
        // A placeholder keeps its id in the range but must have no key. With 64 of them, 93 of the
        // 157 commands have a real name.
        if (info.shortName == "FIXME")
        {
            ++placeholders;
            EXPECT_EQ (info.description, "NOT SET");
            EXPECT_TRUE (info.defaultKeypresses.isEmpty());
        }
    }
    EXPECT_EQ (placeholders, 64);
}

TEST (Commander, NoTwoCommandsShareADefaultKeyPress)
{
    juce::ApplicationCommandManager manager;
    Commander commander (manager, nullptr);
    std::map<juce::String, juce::CommandID> owners;
    for (const auto id : allIds (commander))
        for (const auto& k : infoFor (commander, id).defaultKeypresses)
        {
            // Lower case makes two spellings of one key collide. On a collision emplace leaves the
            // map as it was, so owners[text] in the message still names the first command.
            const auto text = k.getTextDescription().toLowerCase();
            EXPECT_TRUE (owners.emplace (text, id).second) << text << " used by 0x" << std::hex << owners[text] << " and 0x" << id;
        }
}

TEST (Commander, RegisteredKeyPressesFindTheirCommands)
{
    juce::ApplicationCommandManager manager;
    Commander commander (manager, nullptr);
    // Registering is what copies the default key presses into the mapping set; without it the
    // lookups below would find nothing.
    manager.registerAllCommandsForTarget (&commander);
    auto& keys = *manager.getKeyMappings();

    const auto ctrl = juce::ModifierKeys::commandModifier;
    struct Case
    {
        juce::KeyPress key;
        juce::CommandID expected;
    };
    // The digits run in step with the ids: '0' is 0x200052, so '7' is 0x200052 + 7 = 0x200059. S
    // and Return appear with and without the command modifier, to show that the modifier selects a
    // different command.
    const Case cases[] = {
        { juce::KeyPress ('7'), 0x200059 }, // 200 %
        { juce::KeyPress ('0'), 0x200052 }, // 5 %
        { juce::KeyPress (juce::KeyPress::backspaceKey, ctrl, 0), CommandIds::deleteFromLibrary },
        { juce::KeyPress (juce::KeyPress::deleteKey, ctrl, 0), CommandIds::deleteFromLibrary },
        { juce::KeyPress ('S'), CommandIds::send }, // either case
        { juce::KeyPress ('s', ctrl, 0), CommandIds::saveScene },
        { juce::KeyPress (juce::KeyPress::returnKey), CommandIds::seekToStart },
        { juce::KeyPress (juce::KeyPress::returnKey, ctrl, 0), CommandIds::clearSearch },
        { juce::KeyPress (',', ctrl, 0), CommandIds::preferences },
        { juce::KeyPress (juce::KeyPress::spaceKey), CommandIds::play },
    };
    for (const auto& c : cases)
        EXPECT_EQ (keys.findCommandForKeyPress (c.key), c.expected) << c.key.getTextDescription();

    // The menus show JUCE's Linux key names: the command modifier is Ctrl.
    EXPECT_EQ (keys.getKeyPressesAssignedToCommand (CommandIds::preferences).getFirst().getTextDescription(), "ctrl + ,");
}

TEST (Commander, SpeedAndVolumeNamesFollowTheirValues)
{
    juce::ApplicationCommandManager manager;
    Commander commander (manager, nullptr);
    EXPECT_EQ (infoFor (commander, 0x200052).shortName, "Speed: 5 %");
    EXPECT_EQ (infoFor (commander, 0x20005B).shortName, "Speed: 400 %");
    EXPECT_EQ (infoFor (commander, 0x20005F).shortName, "Volume: -24 dB");
    EXPECT_EQ (infoFor (commander, 0x200063).shortName, "Volume: 8 dB");
    // The key is the digit of the command's distance from speedFirst: the first has '0', and
    // 0x20005B, nine further on, has '9'.
    for (juce::CommandID id = CommandIds::speedFirst; id <= CommandIds::speedLast; ++id)
        EXPECT_EQ (infoFor (commander, id).defaultKeypresses.getFirst().getKeyCode(), '0' + (id - CommandIds::speedFirst));
    // Compares the whole flags value, so a disabled or ticked bit would fail here too.
    EXPECT_EQ (infoFor (commander, CommandIds::unitTests).flags, juce::ApplicationCommandInfo::hiddenFromKeyEditor);
    EXPECT_EQ (infoFor (commander, CommandIds::unitTests).categoryName, "Debugging");
    EXPECT_EQ (infoFor (commander, CommandIds::toggleSolo).categoryName, "Layer");
    EXPECT_EQ (infoFor (commander, CommandIds::audioSettings).categoryName, "Window");
}

TEST (Commander, EnabledAndTickedFollowTheWorkspace)
{
    juce::ApplicationCommandManager manager;
    FakeWorkspace w;
    Commander commander (manager, &w);
    // Both helpers mask out a single bit, so other flags on the command do not disturb the result.
    const auto disabled = [&] (juce::CommandID id) { return (infoFor (commander, id).flags & juce::ApplicationCommandInfo::isDisabled) != 0; };
    const auto ticked = [&] (juce::CommandID id) { return (infoFor (commander, id).flags & juce::ApplicationCommandInfo::isTicked) != 0; };

    const juce::CommandID selectionCommands[] = { CommandIds::deleteFromLibrary,  CommandIds::relink, CommandIds::remap,
                                                  CommandIds::addImageToSelected, CommandIds::fadeIn, CommandIds::fadeOut,
                                                  CommandIds::embedMetadata };
    // Runs before anything is selected in the fake workspace; the same commands are checked again
    // once `selection` is set.
    for (const auto id : selectionCommands)
        EXPECT_TRUE (disabled (id)) << std::hex << id;
    w.selection = true;
    for (const auto id : selectionCommands)
        EXPECT_FALSE (disabled (id)) << std::hex << id;

    // Send needs both a selection and the send flag.
    struct SendCase
    {
        bool selection, sendFlag, enabled;
    };
    // The first two cases each lack one of the two conditions, so neither can be enough alone.
    for (const auto c : { SendCase { false, true, false }, SendCase { true, false, false }, SendCase { true, true, true } })
    {
        w.selection = c.selection;
        w.sendEnabled = c.sendFlag;
        EXPECT_EQ (! disabled (CommandIds::send), c.enabled);
    }

    // One destination tick at a time; an unknown destination ticks none.
    const std::map<juce::String, juce::CommandID> destinations {
        { "Pro Tools", CommandIds::sendToProTools },      { "Reaper", CommandIds::sendToReaper },         { "Adobe Premiere", CommandIds::sendToPremiere },
        { "Drag & Drop", CommandIds::sendToDragAndDrop }, { "Folder on Disk", CommandIds::sendToFolder }, { "Elsewhere", 0 }
    };
    // "Elsewhere" is paired with 0, which no id in the inner loop equals, so all of them must be
    // unticked. The inner loop relies on the destination ids being consecutive from sendToProTools
    // to sendToFolder.
    for (const auto& [target, expected] : destinations)
    {
        w.exportTarget = target;
        for (juce::CommandID id = CommandIds::sendToProTools; id <= CommandIds::sendToFolder; ++id)
            EXPECT_EQ (ticked (id), id == expected) << target << " 0x" << std::hex << id;
    }

    // Preset 0 matches no command, because i starts at 1. Preset 3 must tick recallViewPreset1 + 2
    // and leave the other four unticked.
    for (int preset = 0; preset <= 5; ++preset)
    {
        w.viewPreset = preset;
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ (ticked (CommandIds::recallViewPreset1 + i - 1), i == preset);
    }

    // The fake lists the showing panels by name; the two panels not named must stay unticked.
    w.panelsShowing = { "File Info" };
    EXPECT_TRUE (ticked (CommandIds::showFileInfoPanel));
    EXPECT_FALSE (ticked (CommandIds::showCollectionsPanel));
    EXPECT_FALSE (ticked (CommandIds::showImportPanel));

    EXPECT_TRUE (disabled (CommandIds::addSelectionToTarget));
    w.targetedCollection = true;
    EXPECT_FALSE (disabled (CommandIds::addSelectionToTarget));
}

TEST (Commander, PerformAcceptsOnlyItsThreeCommands)
{
    juce::ApplicationCommandManager manager;
    Commander commander (manager, nullptr);
    const std::set<juce::CommandID> accepted { CommandIds::toggleMute, CommandIds::describeLayer, CommandIds::describeClip };
    // Goes through every id, so a command that starts being accepted must be added to the set.
    // count() is 0 or 1 here, and perform() has to work without a workspace.
    for (const auto id : allIds (commander))
        EXPECT_EQ (commander.perform (juce::ApplicationCommandTarget::InvocationInfo (id)), accepted.count (id) == 1) << std::hex << id;
}
