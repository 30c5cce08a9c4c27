#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The drag handle of the "Drag and drop your clip" dialog: a picture
// (with a hover variant) from which the user drags the exported files into
// another application.
class ExportDragAndDropContent : public juce::Component
{
public:
    ExportDragAndDropContent();
    ~ExportDragAndDropContent() override;

    void setFiles (const juce::StringArray& filesToDrag);
    const juce::StringArray& getFiles() const { return files; }
    bool isHovering() const { return hover; }
    juce::Component& getHandle() { return handle; }
    const juce::Image& getNormalImage() const { return normalImage; }
    const juce::Image& getHoverImage() const { return hoverImage; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Starts the operating-system drag of the files (tests replace it).
    std::function<void (const juce::StringArray&)> startDrag;

private:
    juce::Image normalImage, hoverImage;
    juce::Component handle;
    bool hover = false;
    juce::StringArray files;

    JUCE_DECLARE_NON_COPYABLE (ExportDragAndDropContent)
};
