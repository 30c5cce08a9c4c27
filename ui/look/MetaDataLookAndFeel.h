#pragma once

#include "ui/look/MainLookAndFeel.h"

// The look of the metadata rows of the file-info panel: their text editors
// sit on the row without a background of their own.
class MetaDataLookAndFeel : public MainLookAndFeel
{
public:
    MetaDataLookAndFeel();
    ~MetaDataLookAndFeel() override;

    void refreshColours() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetaDataLookAndFeel)
};
