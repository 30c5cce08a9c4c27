#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MetaDataComponent;

// One row of the file-info panel: a sound field's name in small type and,
// below it, the field's value in larger type, wrapped over as many lines as
// it needs. The row computes its own height for a width, so the panel can
// stack rows in its scroll area.
//
// Mouse: a single click calls onClicked (the panel closes its editor); a
// double-click on the value of an editable field calls onEditRequested; a
// double-click on the file-path row shows the file in the file manager; a
// right-click offers "Copy Value". Message thread only.
class MetadataEntry : public juce::Component
{
public:
    explicit MetadataEntry (MetaDataComponent* owner);
    ~MetadataEntry() override;

    void setup (int index, int columnId, const juce::String& displayName, const juce::String& valueText, bool isChunkField, bool isTextual, bool isFilePath);

    // The height of the wrapped value for a row of this width: 17 px a line
    // plus 3; an empty value still takes one line; 0 below 5 px.
    int getValueHeight (int width) const;
    // The value height plus the name line and its gap (16 px).
    int getPreferredHeight (int width) const;

    int getIndex() const noexcept { return index; }
    int getColumnId() const noexcept { return columnId; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    const juce::String& getValueText() const noexcept { return valueText; }
    bool isChunk() const noexcept { return isChunkField; }
    bool isEditable() const noexcept { return isTextual; }

    // The name's colour: colour id inactiveContent, darker for chunk fields.
    juce::Colour getNameColour() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    std::function<void (MetadataEntry*)> onClicked = [] (MetadataEntry*) {};
    std::function<void (MetadataEntry*)> onEditRequested = [] (MetadataEntry*) {};

    static constexpr int nameHeight = 14;
    static constexpr int nameGap = 2;
    static constexpr int textInset = 2;
    static constexpr float nameFontHeight = 13.0f;
    static constexpr float valueFontHeight = 17.0f;

private:
    static juce::Font nameFont();
    static juce::Font valueFont();
    juce::Rectangle<int> getValueArea() const;

    MetaDataComponent* owner;
    int index = 0;
    bool isChunkField = false;
    bool isTextual = false;
    bool isFilePath = false;
    int columnId = 0;
    juce::String displayName;
    juce::String valueText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetadataEntry)
};
