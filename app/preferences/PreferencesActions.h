#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the preferences pages ask of the subsystems around them. The main
// component fills these when it builds the preferences window; an action
// left empty does nothing (the rendering engines then come from the
// application object). All are called on the message thread.
struct PreferencesActions
{
    // "Repair Database": opens the database repair dialog
    // (VeskComponent::showDatabaseRepair).
    std::function<void()> showDatabaseRepair;

    // "Reset All Colour Tags", after the user confirmed: resets the field
    // "userFlagIndex" of the sounds (VeskDatabase::resetDocumentField) and
    // refreshes the results table (ResultsComponent::updateNoResultsState).
    std::function<void()> resetColourTags;

    // The Target-column option of the current view preset changed: apply it
    // to the results table (ResultsComponent::updateNoResultsState).
    std::function<void()> updateTargetColumn;

    // The main window's rendering-engine names, and the switch to one by its
    // index in them (VeskApplication::getRenderingEngines and
    // VeskApplication::setRenderingEngine).
    std::function<juce::StringArray()> getRenderingEngines;
    std::function<void (int engineIndex)> setRenderingEngine;

    // "Offline Mode" was switched; the option is already written.
    std::function<void (bool offline)> offlineModeChanged;

    // The remapper's table or the option "RemapperRemapMissingFilesOnly"
    // changed: the collection tree sends its change message, on which the
    // search runs again with the remapped paths.
    std::function<void()> remapperChanged;
};
