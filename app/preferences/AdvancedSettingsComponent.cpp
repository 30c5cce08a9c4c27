/*
 * Fills the page's controls from the options and turns each user action into a stored option, a
 * callback or both. Data runs in a circle: a control's handler stores and applies the value, then
 * updateFromOptions() reads the options back into the controls without notifying, so a refresh
 * never counts as a user's choice. The "reset to default" buttons remove the stored key and share
 * the apply methods with the combo boxes. Callbacks in the actions are optional; for the rendering
 * engines the running application stands in when they are not set.
 */
#include "app/preferences/AdvancedSettingsComponent.h"

#include "app/VeskApplication.h"
#include "core/Options.h"
#include "core/VeskLogger.h"
#include "ui/look/ColourIds.h"

#include <tuple>

namespace
{
// Calling an empty std::function throws, so a callback that was not set is skipped here.
template <typename... Args, typename Function>
void callIfSet (const Function& f, Args... args)
{
    if (f)
        f (args...);
}

// Rounded up, so that a text 60.2 px wide gets 61 px and does not lose its last fraction.
int textWidth (const juce::Label& label) { return juce::jmax (0, (int) std::ceil (label.getFont().getStringWidthFloat (label.getText()))); }

// Item ids start at 1 because a juce::ComboBox keeps 0 for "nothing selected". An index outside
// the list, such as the -1 of a failed search, leaves the box with no selection. Nothing is
// notified, or each refill would come back through comboBoxChanged() and be stored.
void fillCombo (juce::ComboBox& box, const juce::StringArray& names, int indexToSelect)
{
    box.clear (juce::dontSendNotification);
    box.addItemList (names, 1);
    if (juce::isPositiveAndBelow (indexToSelect, names.size()))
        box.setSelectedItemIndex (indexToSelect, juce::dontSendNotification);
}
} // namespace

AdvancedSettingsComponent::AdvancedSettingsComponent (const PreferencesActions& actionsToUse)
    : logLevelLabel ({}, ::ColourIds::labelText)
    , rendererLabel ({}, ::ColourIds::labelText)
    , logCategoryLabel ({}, ::ColourIds::labelText)
    , actions (actionsToUse)
{
    addCheckbox (offlineModeBox, *this);
    addSeparator (separator1);
    for (auto* button : { &repairDatabaseButton, &resetColourTagsButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
    addCheckbox (autoHideTargetBox, *this);
    addSeparator (separator2);

    rendererLabel.setText ("Graphics Renderer:", juce::dontSendNotification);
    logLevelLabel.setText ("Default Log Level:", juce::dontSendNotification);
    logCategoryLabel.setText ("Log Category:", juce::dontSendNotification);
    for (auto* label : { &rendererLabel, &logLevelLabel, &logCategoryLabel })
        addAndMakeVisible (label);
    for (auto* box : { &rendererBox, &logLevelBox })
    {
        box->addListener (this);
        addAndMakeVisible (box);
    }
    for (auto* button : { &rendererResetButton, &logLevelResetButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
    addSeparator (separator3);
    for (auto* box : { &analyticsBox, &apiClientBox, &authenticateBox })
        addCheckbox (*box, *this);

    // Comes last, when the controls have their listeners and are on the page, so an option change
    // can refresh them from here on.
    startListeningToOptions();
    updateFromOptions();
}

AdvancedSettingsComponent::~AdvancedSettingsComponent()
{
    // The page stops listening before its members go, so that no option change reaches controls
    // that are being destroyed.
    stopListeningToOptions();
    confirmDialog.reset();
}

juce::StringArray AdvancedSettingsComponent::getRenderingEngines() const
{
    // The callback wins over the running application. With neither, the list is empty and the
    // renderer box has nothing to offer.
    if (actions.getRenderingEngines)
        return actions.getRenderingEngines();
    if (auto* app = VeskApplication::getInstance())
        return app->getRenderingEngines();
    return {};
}

void AdvancedSettingsComponent::updateFromOptions()
{
    // The list of names begins with level -2, so the index is the level plus 2: level 0 selects
    // the third name. comboBoxChanged() takes the 2 off again, and the two offsets must change
    // together.
    fillCombo (logLevelBox, VeskLogger::getInstance().getLevelNames(), Options::getDefaultLogLevel() + 2);
    const auto engines = getRenderingEngines();
    fillCombo (rendererBox, engines, engines.indexOf (Options::getDefaultRenderer()));

    offlineModeBox.setToggleState (Options::getOfflineModeEnabled(), juce::dontSendNotification);
    autoHideTargetBox.setToggleState (Options::getAutoHideTargetColumn(), juce::dontSendNotification);
    analyticsBox.setToggleState (Options::isLogCategoryEnabled (analyticsCategory), juce::dontSendNotification);
    apiClientBox.setToggleState (Options::isLogCategoryEnabled (apiClientCategory), juce::dontSendNotification);
    authenticateBox.setToggleState (Options::isLogCategoryEnabled (authenticateCategory), juce::dontSendNotification);
}

// The log categories are matched by a piece of the key's text, so that one test covers them all.
// Any listed key refreshes the whole page, which is harmless because the refresh notifies nobody.
void AdvancedSettingsComponent::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::DefaultLogLevel || key == OptionKeys::DefaultRenderer || key == OptionKeys::OfflineModeEnabled
        || key == OptionKeys::AutoHideTargetColumn || key.toString().contains (OptionKeys::VeskLogCategory_.toString()))
        updateFromOptions();
}

void AdvancedSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &logLevelBox)
        setLogLevel (logLevelBox.getSelectedItemIndex() - 2);
    else if (box == &rendererBox)
        setRenderEngine (rendererBox.getSelectedItemIndex());
}

void AdvancedSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &offlineModeBox)
    {
        // The option is stored before the callback runs, so code that reads it from there already
        // finds the new state.
        const bool offline = offlineModeBox.getToggleState();
        Options::setBool (OptionKeys::OfflineModeEnabled, offline);
        callIfSet (actions.offlineModeChanged, offline);
        updateFromOptions();
    }
    else if (button == &autoHideTargetBox)
    {
        // The box says "hide" while the method takes "visible", hence the negation. The option
        // must be stored first, because the callback that updates the column is given no value.
        const bool hide = autoHideTargetBox.getToggleState();
        Options::setAutoHideTargetColumn (hide);
        setTargetColumnVisible (! hide);
    }
    else if (button == &logLevelResetButton)
    {
        // The key leaves the options file; the logger goes back to the
        // default level.
        Options::removeOption (OptionKeys::DefaultLogLevel);
        applyLogLevel (Options::getDefaultLogLevel(), false);
    }
    else if (button == &rendererResetButton)
    {
        Options::removeOption (OptionKeys::DefaultRenderer);
        // The key is gone by now, so getDefaultRenderer() gives the default name, and its place in
        // the list is what gets applied. Passing false keeps that name from being written straight
        // back as a stored choice.
        applyRenderEngine (getRenderingEngines().indexOf (Options::getDefaultRenderer()), false);
    }
    else if (button == &resetColourTagsButton)
    {
        askToResetColourTags();
    }
    else if (button == &repairDatabaseButton)
    {
        callIfSet (actions.showDatabaseRepair);
    }
    else if (button == &analyticsBox || button == &apiClientBox || button == &authenticateBox)
    {
        // Three boxes share this branch, and the button clicked picks the category number: the
        // "APIClient" box switches category 6.
        const int category = button == &analyticsBox ? analyticsCategory : (button == &apiClientBox ? apiClientCategory : authenticateCategory);
        Options::setLogCategoryEnabled (category, button->getToggleState());
    }
}

void AdvancedSettingsComponent::askToResetColourTags()
{
    // "Cancel" gets an empty function, so closing that way changes nothing. The "Reset" function
    // captures this; the dialog is a member and is reset first thing after listening stops in the
    // destructor, so it does not outlive the page.
    auto options = MessageDialog::Options()
                       .withTitle ("Reset All Colour Tags")
                       .withMessage ("This removes the colour tag of every sound in the local database, for every user of this "
                                     "computer. It cannot be undone.")
                       .withPrimaryButton ("Cancel", [] {})
                       .withSecondaryButton ("Reset", [this] { callIfSet (actions.resetColourTags); });
    confirmDialog.setOptions (options);
    confirmDialog.show (400, 183);
}

void AdvancedSettingsComponent::setLogLevel (int level) { applyLogLevel (level, true); }

// Shared by a choice in the box (store is true) and by the reset button (store is false, since
// writing the level would bring back the key just removed). The logger gets the level in both
// cases, and the refresh at the end makes the box show it.
void AdvancedSettingsComponent::applyLogLevel (int level, bool store)
{
    // Written at the old level: a change from "Category" writes no line.
    VeskLogger::getInstance().logInfo ("AdvancedSettingsComponent::setLogLevel:", juce::String (level));
    if (store)
        Options::setInt (OptionKeys::DefaultLogLevel, level);
    VeskLogger::getInstance().setLevel (level);
    updateFromOptions();
}

void AdvancedSettingsComponent::setRenderEngine (int engineIndex) { applyRenderEngine (engineIndex, true); }

void AdvancedSettingsComponent::applyRenderEngine (int engineIndex, bool store)
{
    VeskLogger::getInstance().logInfo ("AdvancedSettingsComponent::setRenderEngine:", juce::String (engineIndex));
    // juce::StringArray returns an empty string for an index outside the list, so a bad index does
    // not read out of bounds here.
    const auto name = getRenderingEngines()[engineIndex];
    if (store)
        Options::setValue (OptionKeys::DefaultRenderer, name);

    // The engine is looked up again by name after the option is stored, so the index fits the list
    // as it stands now. A name that is no longer offered gives -1, which is passed on as it is.
    const int index = getRenderingEngines().indexOf (name);
    if (actions.setRenderingEngine)
        actions.setRenderingEngine (index);
    else if (auto* app = VeskApplication::getInstance())
        app->setRenderingEngine (index);
    updateFromOptions();
}

// The argument reaches only the log line. The column itself is brought up to date by the callback,
// so a caller stores the option before calling this, as buttonClicked() does.
void AdvancedSettingsComponent::setTargetColumnVisible (bool visible)
{
    VeskLogger::getInstance().logInfo ("AdvancedSettingsComponent::setTargetColumnVisible:", visible ? "1" : "0");
    updateFromOptions();
    callIfSet (actions.updateTargetColumn);
}

void AdvancedSettingsComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (30);
    // A check box 180 x 12, `inset` px into its row.
    const auto checkboxIn = [] (juce::Rectangle<int> row, int inset, int width)
    {
        // The inset comes off before the width is limited, so the box stays inside its row: with
        // an inset of 12, a row of 400 gives a box of 180 and a row of 150 one of 138.
        row.removeFromLeft (inset);
        return row.withWidth (juce::jmin (width, row.getWidth()));
    };
    const auto labelStrip = [] (juce::Label& label, juce::Rectangle<int> row)
    {
        label.setBounds (row.withWidth (juce::jmin (textWidth (label), row.getWidth())));
        return label.getRight();
    };

    offlineModeBox.setBounds (checkboxIn (takeStrip (area, 12, 12), 0, 180));
    separator1.setBounds (takeStrip (area, 16, 1));
    repairDatabaseButton.setBounds (takeStrip (area, 16, 12).withWidth (juce::jmin (200, area.getWidth())));
    resetColourTagsButton.setBounds (takeStrip (area, 32, 12).withWidth (juce::jmin (200, area.getWidth())));
    // This text is much longer than the others, so the box takes the whole row instead of 180 px.
    autoHideTargetBox.setBounds (takeStrip (area, 32, 12));
    separator2.setBounds (takeStrip (area, 16, 1));

    // The rows are taken in page order but filled further down, because the renderer's box is
    // placed by the width of the log-level label, which belongs to the later row.
    const auto rendererRow = takeStrip (area, 16, 18);
    separator3.setBounds (takeStrip (area, 16, 1));
    const auto logLevelRow = takeStrip (area, 16, 18);

    // Both boxes start in one column, 20 px right of the log-level label.
    const int boxX = labelStrip (logLevelLabel, logLevelRow) + 20;
    labelStrip (rendererLabel, rendererRow);
    for (const auto& [box, reset, row] : { std::tuple<juce::ComboBox*, juce::Button*, juce::Rectangle<int>> { &rendererBox, &rendererResetButton, rendererRow },
                                           { &logLevelBox, &logLevelResetButton, logLevelRow } })
    {
        // In a row starting at x 30 with a log-level label 100 px wide, the boxes run from 150 to
        // 390 and the reset buttons from 410 to 510. These widths are fixed and do not shrink with
        // the row.
        box->setBounds (row.withX (boxX).withWidth (240));
        reset->setBounds (row.withX (box->getRight() + 20).withWidth (100));
    }

    labelStrip (logCategoryLabel, takeStrip (area, 16, 18));
    for (auto* box : { &analyticsBox, &apiClientBox, &authenticateBox })
        box->setBounds (checkboxIn (takeStrip (area, 16, 12), 12, 180));
}
