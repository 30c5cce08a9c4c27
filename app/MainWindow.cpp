/*
 * Builds the top-level window around its main component and keeps one rendering engine in force
 * when the window gets a new peer. A new peer brings its own engine list, so
 * parentHierarchyChanged rebuilds the list and hands the engine to keep to updateRenderingEngine,
 * which switches between the OpenGL context and the peer's own renderer. Focus goes on to the
 * workspace, and other window events leave as messages through the broadcaster.
 */
#include "app/MainWindow.h"

#include "app/MainComponent.h"
#include "core/VeskLogger.h"
#include "ui/look/ScopedLayoutPass.h"

MainWindow::MainWindow (const juce::String&, LookAndFeelCache& lookAndFeelCache, SkinController& skinController, juce::ApplicationCommandManager& manager,
                        const WorkspaceFactory& workspaceFactory)
    : juce::DocumentWindow ({}, juce::Colours::transparentBlack, juce::DocumentWindow::allButtons, true)
    , commandManager (manager)
{
    mainComponent = new MainComponent (*this, lookAndFeelCache, skinController, manager, workspaceFactory);

    VeskLogger::getInstance().logDebug ("MainWindow::MainWindow:", {});

    setOpaque (true);
    setContentOwned (mainComponent, true);
    setResizable (true, true);
    setVisible (false);

    addKeyListener (commandManager.getKeyMappings());

    tooltipWindow->setOpaque (false);
    tooltipWindow->setMillisecondsBeforeTipAppears (250);

    // The peer made by the base class came before this class was complete.
    parentHierarchyChanged();
}

MainWindow::~MainWindow()
{
    removeKeyListener (commandManager.getKeyMappings());
    // Detached while the component it is attached to still exists in full.
    openGLContext.detach();

    // The content goes while this window is whole: the main component
    // writes the window state as it is destroyed.
    clearContentComponent();
    // clearContentComponent has deleted the object, so this plain pointer must not keep its
    // address.
    mainComponent = nullptr;
}

void MainWindow::updateRenderingEngine (int index)
{
    VeskLogger::getInstance().logDebug ("MainWindow::updateRenderingEngine:", juce::String (index));

    // OpenGL is the last entry: with two peer engines the list has three names and index 2 selects
    // it. The size test keeps index -1 from matching an empty list, where size() - 1 is also -1.
    if (renderingEngines.size() > 0 && index == renderingEngines.size() - 1)
    {
        VeskLogger::getInstance().logInfo ("MainWindow::updateRenderingEngine:", "Starting OpenGL Renderer context...");
        openGLContext.setComponentPaintingEnabled (true);
        openGLContext.attachTo (*this);
    }
    else
    {
        VeskLogger::getInstance().logInfo ("MainWindow::updateRenderingEngine:", "Using Default Rendering engine: " + renderingEngines[index]);
        if (openGLContext.isAttached())
            openGLContext.detach();

        // An index outside the peer's list leaves the peer's engine as it is.
        if (auto* p = getPeer(); p != nullptr && juce::isPositiveAndBelow (index, p->getAvailableRenderingEngines().size()))
            p->setCurrentRenderingEngine (index);
    }

    currentEngine = index;
}

void MainWindow::minimisationStateChanged (bool) { broadcaster.sendActionMessage ("minimisationChanged"); }

void MainWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    VeskLogger::getInstance().logDebug ("MainWindow::parentHierarchyChanged:", {});

    auto* current = isOnDesktop() ? getPeer() : (getParentComponent() != nullptr ? getParentComponent()->getPeer() : nullptr);
    if (current == nullptr || current == peer)
        return;

    peer = current;
    // The name is read before the list is replaced, because an index may mean another engine on
    // the new peer: OpenGL at 2 of three names moves to 1 when the new peer offers one engine.
    // Before an engine has been set, currentEngine is -1, no name matches, and the peer's current
    // engine is taken.
    const auto engineInUse = renderingEngines[currentEngine];
    renderingEngines = current->getAvailableRenderingEngines();
    renderingEngines.add (openGLEngineName);

    currentEngine = renderingEngines.indexOf (engineInUse);
    if (currentEngine < 0)
        currentEngine = current->getCurrentRenderingEngine();

    updateRenderingEngine (currentEngine);
}

void MainWindow::focusGained (FocusChangeType)
{
    if (mainComponent != nullptr && mainComponent->isVisible())
        if (auto* workspace = mainComponent->getWorkspace())
            workspace->grabKeyboardFocus();
}

void MainWindow::resized()
{
    // Lives until the function returns, so it spans the base class's layout of the content.
    const ScopedLayoutPass pass;
    juce::DocumentWindow::resized();
    broadcaster.sendActionMessage ("mainWindowBroughtToFront");
}

void MainWindow::broughtToFront() { broadcaster.sendActionMessage ("mainWindowBroughtToFront"); }

void MainWindow::activeWindowStatusChanged() { broadcaster.sendActionMessage ("mainWindowBroughtToFront"); }

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
