/*
 * Gives JUCE the program entry point that runs VeskApplication.
 */
#include "app/VeskApplication.h"

START_JUCE_APPLICATION (VeskApplication)
