/*
 * Registers components, each once, for the exit check in fileDragExit.
 */
#include "ui/import/ImportFileDragHandler.h"

void ImportFileDragHandler::addListener (juce::Component* component) { registeredComponents.addIfNotAlreadyThere (component); }
