/*
 * Shows a draggable picture and hands the stored file paths to an operating-system drag. The
 * handle is an empty child that supplies only the hit area and cursor; this component listens to
 * its mouse events and paints the picture behind it. Enter and exit events switch the hover flag
 * that paint() reads, and a press passes the files last given to setFiles() to startDrag.
 */
#include "ui/export/ExportDragAndDropContent.h"

#include "core/ResourceUtilities.h"

namespace
{
// From the images folder, through the image cache keyed by the path's hash.
juce::Image loadCached (const juce::String& relativePath)
{
    const auto file = ResourceUtilities::getImagesFolder().getChildFile (relativePath);
    const auto hash = file.getFullPathName().hashCode64();
    auto image = juce::ImageCache::getFromHashCode (hash);
    // The disk is read only on a cache miss. A failed load is not cached, so the next call tries
    // again, and the caller gets a null image, which paint() skips.
    if (image.isNull() && file.existsAsFile())
    {
        image = juce::ImageFileFormat::loadFrom (file);
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, hash);
    }
    return image;
}
} // namespace

ExportDragAndDropContent::ExportDragAndDropContent()
    : normalImage (loadCached ("icons/Send_Clip_Drag_Icon.png"))
    , hoverImage (loadCached ("icons/Send_Clip_Drag_Hover_Icon.png"))
{
    // The true lets the drop target move the files instead of copying them.
    startDrag = [] (const juce::StringArray& paths) { juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, true, nullptr, [] {}); };
    handle.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    handle.addMouseListener (this, false);
    addAndMakeVisible (handle);
}

ExportDragAndDropContent::~ExportDragAndDropContent() { handle.removeMouseListener (this); }

void ExportDragAndDropContent::setFiles (const juce::StringArray& filesToDrag) { files = filesToDrag; }

void ExportDragAndDropContent::resized() { handle.setBounds ((getWidth() - 72) / 2, (getHeight() - 97) / 2, 72, 97); }

void ExportDragAndDropContent::paint (juce::Graphics& g)
{
    const auto& image = hover ? hoverImage : normalImage;
    if (image.isValid())
        g.drawImage (image, handle.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void ExportDragAndDropContent::mouseEnter (const juce::MouseEvent& e)
{
    // Events of this component itself arrive here too; only those of the handle may change the
    // picture.
    if (e.eventComponent == &handle)
    {
        hover = true;
        repaint();
    }
}

void ExportDragAndDropContent::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == &handle)
    {
        hover = false;
        repaint();
    }
}

void ExportDragAndDropContent::mouseDown (const juce::MouseEvent&)
{
    if (! files.isEmpty())
        startDrag (files);
}
