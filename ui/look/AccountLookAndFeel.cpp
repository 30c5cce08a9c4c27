/*
 * Passes each colour refresh straight on to the main look.
 */
#include "ui/look/AccountLookAndFeel.h"

AccountLookAndFeel::AccountLookAndFeel() = default;
AccountLookAndFeel::~AccountLookAndFeel() = default;

void AccountLookAndFeel::refreshColours() { MainLookAndFeel::refreshColours(); }
