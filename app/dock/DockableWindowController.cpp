/*
 * Moves registered panels between two dock areas and floating windows, and keeps their places in
 * the options. Each panel is docked, floating or closed; its place is found by asking the docks
 * and the window map, not from a separate flag. A panel has to be added before it can be shown,
 * and the dock areas have to be set before that if a stored docked state is to be restored. Clicks
 * in the title bars come back through handleDockMessage. A timer and the main window's messages
 * hide the floating windows while the application is in the background or minimised.
 */
#include "app/dock/DockableWindowController.h"

#include "app/WindowStateFile.h"
#include "core/Options.h"

DockableWindowController::DockableWindowController (juce::ResizableWindow& window, juce::ActionBroadcaster& messages)
    : mainWindow (window)
    , mainWindowMessages (messages)
{
    mainWindowMessages.addActionListener (this);
    // The foreground state is polled ten times a second.
    startTimer (100);
}

DockableWindowController::~DockableWindowController() { releasePanels(); }

// The state is saved first, while the windows and the panel order still exist. A second call, such
// as the one from the destructor, finds the order empty and so writes nothing over the saved
// state.
void DockableWindowController::releasePanels()
{
    stopTimer();
    saveState();
    mainWindowMessages.removeActionListener (this);
    floatingWindows.clear();
    panelContents.clear();
    panelKeyBases.clear();
    panelOrder.clear();
}

void DockableWindowController::setDockPanel (DockPanel* dockPanel, int side) { dockPanels[side] = dockPanel; }

DockPanel* DockableWindowController::getDockPanel (int side) const
{
    const auto found = dockPanels.find (side);
    return found != dockPanels.end() ? found->second : nullptr;
}

DockPanel* DockableWindowController::getDockPanelHolding (const juce::String& name) const
{
    // An empty dock area has an empty name, so an empty request is refused; otherwise it would
    // match a dock that holds nothing.
    for (const auto side : { 0, 1 })
        if (auto* dock = getDockPanel (side); dock != nullptr && dock->getPanelName() == name && name.isNotEmpty())
            return dock;
    return nullptr;
}

DockableWindow* DockableWindowController::getFloatingWindow (const juce::String& name) const
{
    const auto found = floatingWindows.find (name);
    return found != floatingWindows.end() ? found->second.get() : nullptr;
}

juce::String DockableWindowController::getPendingWindowState (const juce::String& name) const
{
    const auto found = pendingWindowStates.find (name);
    return found != pendingWindowStates.end() ? found->second : juce::String();
}

// Registers the panel and puts it in its stored place at once. The title names the option keys,
// while the name identifies the panel in the maps, in the title bars and in later calls.
void DockableWindowController::addPanel (const juce::String& title, const juce::String& name, const juce::String& iconPath, juce::Component* content,
                                         const juce::String& defaultState)
{
    if (content == nullptr)
        return;
    content->setName (title);
    panelContents[name] = content;
    panelKeyBases[name] = keyBase (title);
    panelIcons[name] = iconPath;
    panelOrder.addIfNotAlreadyThere (name);
    restorePanel (name, defaultState);
    updateDockButtons();
}

// Places a stored "x y w h" beside the main window and keeps its size. For a main window at 100,
// 50 that is 1200 wide, "5 5 300 400" with the right-hand default becomes "1000 124 300 400": 1300
// - 300 across and 50 + 74 down. A text without exactly four parts, such as a full-screen state,
// is returned unchanged, and another default leaves the position alone.
juce::String DockableWindowController::moveStateToMainWindow (const juce::String& state, const juce::String& defaultState) const
{
    juce::StringArray tokens;
    tokens.addTokens (state, " \t\r\n", {});
    tokens.removeEmptyStrings();
    if (tokens.size() != 4)
        return state;

    const auto screen = mainWindow.getScreenBounds();
    if (defaultState == "dockedLeft")
    {
        tokens.set (0, juce::String (screen.getX()));
        tokens.set (1, juce::String (screen.getY() + 74));
    }
    else if (defaultState == "dockedRight")
    {
        // A width that is no number counts as 0: the window then opens at the edge.
        tokens.set (0, juce::String (screen.getRight() - tokens[2].getIntValue()));
        tokens.set (1, juce::String (screen.getY() + 74));
    }
    return tokens.joinIntoString (" ");
}

void DockableWindowController::restorePanel (const juce::String& name, const juce::String& defaultState)
{
    const auto found = panelContents.find (name);
    if (found == panelContents.end())
        return;

    const auto base = keyBase (found->second->getName());
    // With nothing stored, a panel shows only if it was given a default state.
    const bool showing = Options::getBool (base + "Showing", defaultState.isNotEmpty());
    const auto state = Options::getValue (base + "WindowState", defaultState);

    if (state == "dockedLeft")
        return dockPanel (name, 0, showing);
    if (state == "dockedRight")
        return dockPanel (name, 1, showing);

    const auto moved = moveStateToMainWindow (state, defaultState);
    // A hidden panel gets no window. Its geometry waits in pendingWindowStates until showPanel
    // needs it.
    if (showing)
        floatPanel (name, moved);
    else
        pendingWindowStates[name] = moved;
}

void DockableWindowController::saveState()
{
    for (const auto& name : panelOrder)
    {
        // The key base was stored when the panel was added, so saving does not have to touch the
        // panel's component.
        const auto base = panelKeyBases[name];
        juce::String state;
        bool showing = false;

        auto* left = getDockPanel (0);
        auto* right = getDockPanel (1);
        if (left != nullptr && left->getPanelName() == name)
        {
            state = "dockedLeft";
            showing = left->isExpanded();
        }
        else if (right != nullptr && right->getPanelName() == name)
        {
            state = "dockedRight";
            showing = right->isExpanded();
        }
        else if (auto* window = getFloatingWindow (name))
        {
            state = window->getGeometry();
            showing = true;
        }
        else
        {
            // A closed panel keeps the geometry of its last window, or an empty text if it has
            // none.
            state = getPendingWindowState (name);
        }

        Options::setValue (base + "WindowState", state);
        Options::setBool (base + "Showing", showing);
    }
}

// Brings the panel to the given side from wherever it is. The target dock is emptied of any other
// panel, then the panel is taken out of the opposite dock or its window, and only then put in
// place. With an unknown panel or a missing dock area nothing changes. When show is false the
// panel is docked but retracted.
void DockableWindowController::dockPanel (const juce::String& name, int side, bool show)
{
    const auto found = panelContents.find (name);
    auto* dock = getDockPanel (side);
    if (found == panelContents.end() || dock == nullptr)
        return;

    if (dock->getContent() != nullptr && dock->getPanelName() != name)
        dock->clearContent(); // the panel there is now closed
    if (auto* other = getDockPanelHolding (name); other != nullptr && other != dock)
    {
        other->getTitleBar().removeDockMessageListener (this);
        other->clearContent();
        other->setExpanded (false, false);
    }

    // The window has to go before the dock takes the panel, because its destructor lets go of the
    // content.
    removeWindow (name);

    dock->setPanel (name, panelIcons[name], found->second);
    dock->getTitleBar().addDockMessageListener (this);
    dock->setExpanded (show, false);
    updateDockButtons();
}

void DockableWindowController::removeWindow (const juce::String& name)
{
    const auto found = floatingWindows.find (name);
    if (found == floatingWindows.end())
        return;
    // The geometry is read before the window is destroyed, so that the panel can float in the same
    // place next time.
    pendingWindowStates[name] = found->second->getGeometry();
    floatingWindows.erase (found);
}

void DockableWindowController::floatPanel (const juce::String& name, const juce::String& windowState)
{
    const auto found = panelContents.find (name);
    if (found == panelContents.end())
        return;

    // An existing window is destroyed first, so that it releases the panel before the new one
    // takes it. Unlike removeWindow, this does not save its geometry.
    floatingWindows.erase (name);
    auto window = std::make_unique<DockableWindow> (name, panelIcons[name], found->second);
    // A stored state the window cannot restore safely (numbers beyond any
    // screen) places the window as if there were none.
    if (windowState.isEmpty() || ! WindowStateFile::isRestorable (windowState))
        window->setBounds (0, 0, 300, 400);
    else
        window->restoreWindowStateFromString (windowState);

    window->setResizable (true, true);
    window->setDraggable (true);
    window->setVisible (true);
    window->getTitleBar().addDockMessageListener (this);
    floatingWindows[name] = std::move (window);
}

void DockableWindowController::floatDockedPanel (const juce::String& name)
{
    auto* dock = getDockPanelHolding (name);
    if (dock == nullptr)
        return;

    // These bounds serve only when no earlier window geometry is known. A dock 300 by 600 on a
    // 1920 by 1040 area at the origin gives x = 810 and y = 220, so "810 220 300 600". Without a
    // primary display the dock's own position is used.
    auto bounds = dock->getScreenBounds();
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = display->userArea;
        bounds.setPosition (area.getX() + (area.getWidth() - bounds.getWidth()) / 2, area.getY() + (area.getHeight() - bounds.getHeight()) / 2);
    }

    // The dock is emptied before the window is made, so that the panel is free to become the
    // window's content.
    dock->getTitleBar().removeDockMessageListener (this);
    dock->clearContent();
    dock->setExpanded (false, false);

    const auto pending = getPendingWindowState (name);
    floatPanel (name, pending.isNotEmpty() ? pending
                                           : juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " " + juce::String (bounds.getWidth()) + " "
                                                 + juce::String (bounds.getHeight()));
    updateDockButtons();
}

void DockableWindowController::showPanel (const juce::String& name)
{
    if (auto* dock = getDockPanelHolding (name))
    {
        // Notifying matters here, since the owner has to lay the dock out again to slide it into
        // view.
        if (! dock->isExpanded())
            dock->setExpanded (true, true);
    }
    else if (isPanelRegistered (name))
    {
        floatPanel (name, getPendingWindowState (name));
    }
    updateDockButtons();
}

void DockableWindowController::closePanel (const juce::String& name)
{
    // Closing a docked panel only retracts it, and it still belongs to its dock. Closing a
    // floating one destroys the window after its geometry has been kept.
    if (auto* dock = getDockPanelHolding (name))
    {
        if (dock->isExpanded())
            dock->setExpanded (false, true);
    }
    else if (getFloatingWindow (name) != nullptr)
    {
        removeWindow (name);
    }
    updateDockButtons();
}

bool DockableWindowController::isPanelShowing (const juce::String& name) const
{
    if (auto* dock = getDockPanelHolding (name))
        return dock->isExpanded();
    return getFloatingWindow (name) != nullptr;
}

// Offers a dock button only for a side that has a dock area. It also reports the change to
// onPanelsChanged, so code that alters a panel's place should end with this call.
void DockableWindowController::updateDockButtons()
{
    for (auto& [name, window] : floatingWindows)
    {
        window->getTitleBar().setButtonAvailable ("dockLeft", getDockPanel (0) != nullptr);
        window->getTitleBar().setButtonAvailable ("dockRight", getDockPanel (1) != nullptr);
    }
    if (onPanelsChanged != nullptr)
        onPanelsChanged();
}

void DockableWindowController::handleDockMessage (const juce::String& panelName, const juce::String& action)
{
    if (action == "dockLeft")
        dockPanel (panelName, 0, true);
    else if (action == "dockRight")
        dockPanel (panelName, 1, true);
    else if (action == "float")
        floatDockedPanel (panelName);
}

void DockableWindowController::lookAndFeelChanged()
{
    // Floating windows are separate desktop windows, not children of the main window, so they have
    // to be told directly.
    for (auto& [name, window] : floatingWindows)
    {
        window->sendLookAndFeelChange();
        window->repaint();
    }
}

void DockableWindowController::timerCallback() { checkForeground(); }

void DockableWindowController::checkForeground()
{
    // Without a query the application counts as being in front, so the windows are not hidden.
    const bool inFront = foregroundQuery == nullptr || foregroundQuery();
    if (inFront == appInForeground)
        return;
    appInForeground = inFront;
    updateFloatingWindowVisibility();
}

void DockableWindowController::actionListenerCallback (const juce::String& message)
{
    if (message != "minimisationChanged")
        return;

    // When the main window is not itself on the desktop, the minimised state is read from the
    // top-level component that contains it.
    auto* peer = mainWindow.isOnDesktop() ? mainWindow.getPeer() : mainWindow.getTopLevelComponent()->getPeer();
    const bool minimised = peer != nullptr && peer->isMinimised();
    if (minimised == mainWindowMinimised)
        return;
    mainWindowMinimised = minimised;
    updateFloatingWindowVisibility();
}

void DockableWindowController::updateFloatingWindowVisibility()
{
    // Hiding leaves the windows in the map, so isPanelShowing and saveState still count them as
    // showing.
    for (auto& [name, window] : floatingWindows)
        window->setVisible (appInForeground && ! mainWindowMinimised);
}
