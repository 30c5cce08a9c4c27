#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One icon file from the resources' "Images/" folder, loaded into a
// drawable, from which recoloured copies and outline paths are handed out.
// A file that is missing, unreadable or outside the images folder leaves
// the icon empty: every copy and path is then empty too.
class IconImage
{
public:
    // relativePath is relative to the images folder, e.g.
    // "icons/Window_Close_Icon.svg".
    explicit IconImage (const juce::String& relativePath);
    ~IconImage();

    bool isEmpty() const { return source == nullptr; }

    // working = a copy of the source, recoloured as a whole.
    void setColour (juce::Colour colour);

    // setColour, then hands the working copy over (null when empty).
    std::unique_ptr<juce::Drawable> createRecolouredCopy (juce::Colour colour);

    // Hands over the working copy if there is one, else a copy of the source.
    std::unique_ptr<juce::Drawable> createCopy();

    // Recolours the part of the source whose id is partId, in place.
    void setPartColour (const juce::String& partId, juce::Colour colour);

    // The outline of the working copy (else the source), or of its part with
    // this id when one is given; an empty path when nothing is found. The
    // working copy is deleted.
    juce::Path getPath (const juce::String& partId = {});

    // Recolours every visible fill and stroke of the drawable and of all its
    // child drawables; fully transparent ones stay transparent.
    static void recolour (juce::Drawable& drawable, juce::Colour colour);

    // The drawable itself when its id matches, else the first match of a
    // depth-first walk over its children; null when none matches.
    static juce::Drawable* findPart (juce::Drawable& drawable, const juce::String& partId);

    // The file for a path relative to the images folder, or a non-existent
    // File when the path would lead outside that folder.
    static juce::File resolveImageFile (const juce::String& relativePath);

private:
    std::unique_ptr<juce::Drawable> source, working;

    JUCE_DECLARE_NON_COPYABLE (IconImage)
};
