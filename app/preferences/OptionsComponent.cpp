/*
 * Puts the six preference pages into a tab list and shows them in a window of their own. Each tab
 * change arrives at tabChanged(), which sets the page title and help text and has the page read
 * its options again; show() sends the current tab down the same path. The window only refers to
 * this component and the tabs only refer to the pages, so all of them live and die as members
 * here.
 */
#include "app/preferences/OptionsComponent.h"

#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"
#include "ui/look/Tooltip.h"

namespace
{
// Without the shared fonts the default font is used at the same height, so the header keeps its
// layout.
juce::Font titleFont()
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getRegularTypeface().withHeight (28.0f);
    return juce::Font (28.0f);
}

// The window the preferences centre over: the first top-level window that
// is not the preferences window itself (the main window).
juce::Component* findMainWindow (const juce::Component& own)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i); w != nullptr && w != &own)
            return w;
    return nullptr;
}
} // namespace

OptionsComponent::OptionsTabsComponent::OptionsTabsComponent()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtLeft)
{
}

void OptionsComponent::OptionsTabsComponent::currentTabChanged (int newCurrentTabIndex, const juce::String&) { onTabChanged (newCurrentTabIndex); }

//==============================================================================
OptionsComponent::OptionsComponent (juce::AudioDeviceManager& deviceManager, LookAndFeelCache& lookAndFeelCache, const PreferencesActions& actions)
    : playbackPage (deviceManager, lookAndFeelCache)
    , remapperPage (actions)
    , advancedPage (actions)
{
    // The window is put on the desktop as soon as it is constructed, so it is hidden here until
    // show() is called.
    preferencesWindow.setVisible (false);

    tabSeparator.setBackgroundColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    addAndMakeVisible (tabSeparator);

    // Dragging either title moves the window.
    titleLabel.setText ("Preferences", juce::dontSendNotification);
    for (auto* label : { &titleLabel, &pageTitleLabel })
    {
        label->setFont (titleFont());
        label->addMouseListener (&preferencesWindow, true);
        addAndMakeVisible (label);
    }

    closeButton.setIcon ("icons/Window_Close_Icon.svg", true);
    closeButton.setIconHeight (13, ColouredButton::All);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    helpButton.setIcon ("icons/Help_Icon_Small.svg", true);
    helpButton.setIconHeight (16, ColouredButton::All);
    helpButton.setIconPartColours ({ { "off", { { "icon", ::ColourIds::toggleOnA } } }, { "offHover", { { "icon", ::ColourIds::toggleOnB } } } });
    helpButton.setTooltip ({});
    addAndMakeVisible (helpButton);

    tabs.setTabBarDepth (tabBarDepth);
    tabs.setOutline (0);
    tabs.repaint();
    // Set before the tabs are added: adding the first one selects it, and that already has to
    // reach tabChanged() to give the page its title and values.
    tabs.onTabChanged = [this] (int index) { tabChanged (index); };

    // The order must match TabIndex, tabNames and tabHelpIds, which are all read with the same
    // index. The false passed to addTab() keeps the tabs from deleting the pages, which are
    // members.
    PreferencePageComponent* const pages[] = { &playbackPage, &searchPage, &updatePage, &exportPage, &remapperPage, &advancedPage };
    for (int i = 0; i < (int) std::size (pages); ++i)
        tabs.addTab (tabNames[i], juce::Colours::transparentBlack, pages[i], false, i);

    addAndMakeVisible (tabs);
    setSize (windowWidth, windowHeight);
}

OptionsComponent::~OptionsComponent()
{
    // The old function captures this, and the pages are destroyed before the tabs, which are
    // declared ahead of them. It is replaced by an empty lambda and not by nullptr, because
    // currentTabChanged() calls it without a test.
    tabs.onTabChanged = [] (int) {};
    preferencesWindow.clearContentComponent();
}

PreferencePageComponent* OptionsComponent::getPage (int tabIndex) const
{
    // An index out of range gives a null component, and dynamic_cast passes null through.
    return dynamic_cast<PreferencePageComponent*> (tabs.getTabContentComponent (tabIndex));
}

void OptionsComponent::show()
{
    auto& w = preferencesWindow;
    w.setVisible (true);
    w.setContentNonOwned (this, true);
    w.setDraggable (true);
    w.setResizable (true, true);
    // The smallest and largest height are equal, so the user can change only the width, from 800
    // to 1600.
    w.setResizeLimits (windowWidth, windowHeight, maxWindowWidth, windowHeight);

    // A main window at x 100 and 1400 wide puts this one at 100 + 300 = 400. Dividing by 2.0 and
    // taking the floor also rounds down when the main window is the smaller one: a width of 701
    // gives -50, where integer division would give -49.
    juce::Rectangle<int> bounds (windowWidth, windowHeight);
    if (auto* main = findMainWindow (w))
        bounds.setPosition (main->getX() + (int) std::floor ((main->getWidth() - windowWidth) / 2.0),
                            main->getY() + (int) std::floor ((main->getHeight() - windowHeight) / 2.0));
    else
        bounds = bounds.withCentre (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre());
    w.setBounds (bounds);

    w.setBackgroundColour (juce::Colours::transparentBlack);
    w.setDropShadowEnabled (true);
    w.toFront (true);
    w.setAlwaysOnTop (true);

    // Every showing refreshes the current page from the options.
    tabs.currentTabChanged (tabs.getCurrentTabIndex(), tabs.getCurrentTabName());
}

void OptionsComponent::showTab (int tabIndex)
{
    // Selecting the tab that is already current reports no change, but show() refreshes the page
    // in any case.
    tabs.setCurrentTabIndex (tabIndex);
    show();
}

void OptionsComponent::showRemapperFor (const juce::String& filePath)
{
    // The page is shown first because that refreshes it from the options; the new entry is added
    // once the refresh is over.
    showTab (remapperTab);
    remapperPage.addMappingFor (filePath);
}

void OptionsComponent::hide() { preferencesWindow.setVisible (false); }

void OptionsComponent::tabChanged (int index)
{
    // An index without a page, such as the -1 of an empty tab list, leaves the title and help text
    // as they are.
    if (auto* page = getPage (index))
    {
        pageTitleLabel.setText (tabNames[index], juce::dontSendNotification);
        helpButton.setTooltip (Tooltip::getHelpText (juce::isPositiveAndBelow (index, tabHelpIds.size()) ? tabHelpIds[index] : 0));
        page->updateFromOptions();
    }
    resized();
}

void OptionsComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        hide();
}

void OptionsComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    auto area = getLocalBounds();
    const auto header = area.removeFromTop (64);
    auto footer = area.removeFromBottom (32);

    // Each header part is cut to the header, so nothing reaches past it when the component is
    // smaller than planned.
    closeButton.setBounds (juce::Rectangle<int> (W - 40, header.getCentreY() - 8, 16, 16).getIntersection (header));
    titleLabel.setBounds (juce::Rectangle<int> (24, 14, tabBarDepth, 50).getIntersection (header));
    pageTitleLabel.setBounds (juce::Rectangle<int> (24 + tabBarDepth + 16, 14, W - 244, 50).getIntersection (header));
    helpButton.setBounds (footer.removeFromRight (32).withSizeKeepingCentre (24, 24));
    // At 800 x 526 the tabs start at y 72, 8 px below the header, and are 422 high, which ends
    // them at 494, just where the 32 px footer begins.
    tabs.setBounds (juce::Rectangle<int> (16, 72, W - 16, H - 104).getIntersection (getLocalBounds()));
    // 16 px of margin plus the depth of the tab list put the line at x 196, the edge between the
    // list and the page.
    tabSeparator.setBounds (tabBarDepth + 16, 0, 1, H);
}

void OptionsComponent::paint (juce::Graphics& g)
{
    // The component paints the background itself because show() makes the window's own
    // transparent; that lets the rounded corners show.
    g.setColour (findColour (::ColourIds::backgroundA));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}
