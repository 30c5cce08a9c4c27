/*
 * Shows the transfer folder and lets the user switch between the automatic and a custom one.
 * Clicks only write to the controller; the display follows when its change message arrives and
 * refresh() reads the state again. The folder chooser runs asynchronously and reports its result
 * through a callback. Layout also ends in refresh(), because whether the path fits depends on the
 * label's width.
 */
#include "ui/export/LocationPathArea.h"

#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

LocationPathArea::LocationPathArea (ExportController& c)
    : controller (c)
    , title ("Transfer Path", ColourIds::textA)
    , automaticBox ("Automatic")
    , customBox ("Custom")
    , selectButton ("SELECT")
    , currentPathLabel ("Current path:", ColourIds::textA)
{
    title.setFont (juce::Font (16.0f));
    for (auto* box : { &automaticBox, &customBox })
    {
        // Makes the two boxes exclude each other when clicked.
        box->setRadioGroupId (1);
        box->setClickingTogglesState (true);
        box->addListener (this);
    }
    selectButton.setButtonType ("StandardButton");
    selectButton.setBackgroundColourId (0x2000151, ColouredButton::All);
    selectButton.setContentColourId (ColourIds::textC, ColouredButton::All);
    selectButton.addListener (this);

    // Falls back to the default typeface when no Fonts instance exists.
    const auto light = Fonts::getInstance() != nullptr ? Fonts::getInstance()->getLightTypeface().withHeight (11.0f) : juce::Font (11.0f);
    currentPathLabel.setFont (light);
    pathText.setFont (light);
    pathText.setOverrideColour (ColourIds::dimText);
    // Must agree with the limit of two lines that refresh() tests for the tooltip.
    pathText.setMaxLines (2);

    for (auto* child : std::initializer_list<juce::Component*> { &title, &automaticBox, &customBox, &selectButton, &currentPathLabel, &pathText })
        addAndMakeVisible (child);
    controller.addChangeListener (this);
    refresh();
}

LocationPathArea::~LocationPathArea()
{
    controller.removeChangeListener (this);
    for (auto* box : { &automaticBox, &customBox })
        box->removeListener (this);
    selectButton.removeListener (this);
}

juce::String LocationPathArea::displayTextFor (const juce::String& path)
{
    // "/Volumes/Media/Clips/" first becomes " > Volumes > Media > Clips > " and, once trimmed,
    // "Volumes > Media > Clips". The root "/" alone leaves an empty text.
    return path.replace ("/", " > ").trimCharactersAtStart (" >").trimCharactersAtEnd (" >");
}

void LocationPathArea::refresh()
{
    const bool automatic = controller.isAutoFindPath ({});
    // Both boxes are set silently, so that showing the state does not write it back.
    automaticBox.setToggleState (automatic, juce::dontSendNotification);
    customBox.setToggleState (! automatic, juce::dontSendNotification);
    const auto path = controller.getDestinationFolder ({}).getFullPathName();
    pathText.setText (displayTextFor (path));

    // A path longer than the two lines shown is readable in the tooltip.
    const bool cut = pathText.getWidth() > 0 && pathText.getNumLines (pathText.getWidth()) > 2;
    pathText.setTooltip (cut ? path : juce::String());
    // A tooltip needs the label to receive the mouse. When the path fits, mouse events pass
    // through to this component.
    pathText.setInterceptsMouseClicks (cut, false);
}

void LocationPathArea::buttonClicked (juce::Button* button)
{
    if (button == &automaticBox)
        controller.setAutoFindPath (true);
    else if (button == &customBox)
        controller.setAutoFindPath (false);
    else if (button == &selectButton)
    {
        // Held as a member because launchAsync() returns at once and the chooser must outlive this
        // call. Another click replaces the earlier chooser.
        chooser = std::make_unique<juce::FileChooser> ("Select folder", controller.getDestinationFolder ({}), "*");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [this] (const juce::FileChooser& fc)
                              {
            // Cancelling stores nothing.
            if (fc.getResults().isEmpty())
                return;
            controller.setExportPath (fc.getResult().getFullPathName());
        });
    }
}

void LocationPathArea::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &controller)
        refresh();
}

void LocationPathArea::resized()
{
    int y = 8;
    title.setBounds (0, y, getWidth(), 16);
    y += 16 + 8;
    automaticBox.setBounds (0, y + 2, 71, 12);
    customBox.setBounds (71 + 9, y + 2, 59, 12);
    // Aligned to the right edge: at width 200 the button starts at 148, clear of the custom box,
    // which ends at 139.
    const int selectWidth = juce::jmin (52, getWidth());
    selectButton.setBounds (getWidth() - selectWidth, y, selectWidth, 16);
    y += 16 + 14;
    currentPathLabel.setBounds (0, y, getWidth(), 14);
    y += 14;
    pathText.setBounds (0, y, getWidth(), juce::jmax (0, getHeight() - y));
    // The line count is known only now: in the constructor the label had no width, so no path
    // counted as cut.
    refresh();
}
