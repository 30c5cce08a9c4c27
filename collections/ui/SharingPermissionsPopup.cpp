/*
 * Shows the role choices for a member or for the team default and reports the result through
 * callbacks, without changing any permission itself. show() ticks the box of the current level and
 * presents the popup; buttonClicked() then either calls one of the callbacks or swaps the transfer
 * button for the confirmation panel. Clicks on the explanation texts arrive through mouseDown()
 * and are passed on to the boxes. resized() stacks the lower part according to what is visible, so
 * visibility has to be settled before each layout.
 */
#include "collections/ui/SharingPermissionsPopup.h"

#include "ui/look/ColourIds.h"
#include "ui/look/MessageDialogLookAndFeelMethods.h"

namespace
{
constexpr int allStates = 6;
}

SharingPermissionsPopup::SharingPermissionsPopup()
{
    const std::pair<MultilineLabel*, const char*> texts[] = { { &adminText, "Can modify properties & metadata, but can not delete this collection." },
                                                              { &editorText, "Can add & remove sounds." },
                                                              { &viewerText, "Read-only. Can't add or remove sounds." } };
    for (auto [label, text] : texts)
    {
        label->setText (text);
        label->setFont (juce::Font (13.0f));
        label->setOverrideColour (::ColourIds::dimText);
        // Matches the heights given in resized(): 16 for the one-line editor text, 32 for the
        // two-line others.
        label->setMaxLines (label == &editorText ? 1 : 2);
        label->setInterceptsMouseClicks (true, false);
        label->addMouseListener (this, false);
        roleBox.addAndMakeVisible (label);
    }
    for (auto* box : { &adminBox, &editorBox, &viewerBox })
    {
        box->setClickingTogglesState (true);
        // A JUCE radio group works among siblings, so the three boxes must stay in the same
        // parent, roleBox.
        box->setRadioGroupId (1);
        box->addListener (this);
        roleBox.addAndMakeVisible (box);
    }
    addAndMakeVisible (roleBox);

    for (auto* line : { &line1, &line2, &line3 })
    {
        // The cast selects the 0 to 255 overload of withAlpha; 26 is about a tenth opaque.
        line->setBackgroundColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
        addAndMakeVisible (line);
    }

    for (auto* b : { &transferButton, &removeButton })
    {
        b->setBackgroundColourId (0x2000042, allStates);
        b->setButtonType ("export");
        b->setJustification (juce::Justification::centredLeft);
        b->addListener (this);
        addAndMakeVisible (b);
    }

    confirmTitle.setText ("Transfer Ownership?");
    confirmText.setText ("Are you sure that you want to transfer the ownership of this collection? This can not be undone by yourself.");
    confirmText.setMaxLines (4);
    confirmText.setOverrideColour (0x2000014);
    confirmText.setFont (juce::Font (14.0f));
    confirmTransfer.setBackgroundColourId (::ColourIds::selectedItem, allStates);
    confirmTransfer.setContentColourId (::ColourIds::backgroundB, allStates);
    cancelTransfer.setBackgroundColourId (0x2000051, allStates);
    cancelTransfer.setContentColourId (0x2000005, allStates);
    for (auto* b : { &confirmTransfer, &cancelTransfer })
    {
        b->setButtonType ("MessageDialog");
        b->addListener (this);
        confirmPanel.addAndMakeVisible (b);
    }
    confirmPanel.addAndMakeVisible (confirmTitle);
    confirmPanel.addAndMakeVisible (confirmText);
    addChildComponent (confirmPanel);
    presenter.setFadeInMs (0);
}

SharingPermissionsPopup::~SharingPermissionsPopup() { presenter.dismissNow(); }

// Any level other than 3 or 2 gives the Viewer box, so callers must rule out levels that have no
// box.
Checkbox& SharingPermissionsPopup::getBox (int l) { return l == 3 ? adminBox : (l == 2 ? editorBox : viewerBox); }

void SharingPermissionsPopup::show (int newLevel, bool forTeamDefault)
{
    level = newLevel;
    // Levels 0 and 4 have no box of their own. The tick is set without notification, since
    // otherwise opening the popup would report a role choice.
    if (level >= 1 && level <= 3)
        getBox (level).setToggleState (true, juce::dontSendNotification);
    transferButton.setVisible (! forTeamDefault);
    setSize (222, 308);
    presenter.showCentred (this, 222, 308);
    // Called directly because setSize() triggers no layout when the size is unchanged, while the
    // transfer button may just have been shown or hidden.
    resized();
}

void SharingPermissionsPopup::dismiss() { presenter.dismiss(); }

void SharingPermissionsPopup::buttonClicked (juce::Button* b)
{
    if (b == &transferButton)
    {
        // Visibility changes before the size, because setSize() runs resized(), which picks the
        // panel or the button by what is visible.
        transferButton.setVisible (false);
        confirmPanel.setVisible (true);
        setSize (getWidth(), 409);
    }
    else if (b == &cancelTransfer)
    {
        transferButton.setVisible (true);
        confirmPanel.setVisible (false);
        setSize (getWidth(), 308);
    }
    else if (b == &confirmTransfer)
    {
        onTransferOwnership();
        dismiss();
        // Puts the button and panel back so that the next show() starts without the confirmation.
        transferButton.setVisible (true);
        confirmPanel.setVisible (false);
    }
    else if (b == &removeButton)
    {
        onRemoveAccess();
        dismiss();
    }
    else if (b == &adminBox || b == &editorBox || b == &viewerBox)
    {
        // Ticking one box switches off another in the group, which can notify as well. The test
        // lets through just the box that is now on, so one choice gives one callback. The popup
        // stays open after a role choice, unlike after a transfer or removal.
        if (b->getToggleState())
            onAccessChosen (b == &adminBox ? CollectionInfoFields::Admin : (b == &editorBox ? CollectionInfoFields::Editor : CollectionInfoFields::Viewer));
    }
}

// Receives clicks on the popup itself as well as on the three texts it listens to, so an event
// from elsewhere leaves box null and is ignored. triggerClick() makes a click on a text take the
// same path through buttonClicked() as a click on its box.
void SharingPermissionsPopup::mouseDown (const juce::MouseEvent& e)
{
    Checkbox* box = e.eventComponent == &adminText    ? &adminBox
                    : e.eventComponent == &editorText ? &editorBox
                    : e.eventComponent == &viewerText ? &viewerBox
                                                      : nullptr;
    if (box == nullptr)
        return;
    if (box->getToggleState())
        box->setToggleState (false, juce::sendNotificationSync);
    else
        box->triggerClick();
}

void SharingPermissionsPopup::paint (juce::Graphics& g)
{
    // The background is drawn by the look and feel, so a look without these methods leaves it
    // unpainted.
    if (auto* methods = dynamic_cast<MessageDialogLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawMessageDialogBackground (g, getWidth(), getHeight(), findColour (0x2000149), findColour (0x2000150));
}

void SharingPermissionsPopup::resized()
{
    const auto W = getWidth();
    const auto inner = juce::jmax (0, W - 32);
    roleBox.setBounds (0, 16, W, 168);
    adminBox.setBounds (16, 0, inner, 16);
    adminText.setBounds (16, 16, inner, 32);
    editorBox.setBounds (16, 61, inner, 16);
    editorText.setBounds (16, 77, inner, 16);
    viewerBox.setBounds (16, 106, inner, 16);
    viewerText.setBounds (16, 122, inner, 32);
    line1.setBounds (0, 184, W, 1);
    // Running top edge of the lower part. With the transfer button, "Remove Access" starts at 185
    // + 40 + 1 = 226; with the confirmation panel at 185 + 142 + 1 = 328; with neither, as for the
    // team default, at 186.
    auto y = 185;
    if (confirmPanel.isVisible())
    {
        const auto w = juce::jmax (0, W - 16);
        confirmPanel.setBounds (16, y, w, 142);
        confirmTitle.setBounds (0, 13, w, 14);
        confirmText.setBounds (0, 35, w, 62);
        cancelTransfer.setBounds (0, 105, juce::jmin (w, 67), 24);
        confirmTransfer.setBounds (77, 105, juce::jmax (0, juce::jmin (81, w - 77)), 24);
        y += 142;
    }
    else if (transferButton.isVisible())
    {
        transferButton.setBounds (16, y, inner, 40);
        y += 40;
    }
    line2.setBounds (0, y, W, 1);
    y += 1;
    if (removeButton.isVisible())
    {
        removeButton.setBounds (16, y, inner, 40);
        y += 40;
    }
    line3.setBounds (0, y, W, 1);
}
