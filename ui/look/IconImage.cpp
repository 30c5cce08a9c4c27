/*
 * Loads an icon once into source and hands out recoloured copies or outlines of it. Whole-icon
 * recolouring goes into working, a throwaway copy that createCopy gives away and getPath discards.
 * Part recolouring changes source itself, so it shows in later copies. When loading fails source
 * stays null, and the methods that use it do nothing or return empty results.
 */
#include "ui/look/IconImage.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

namespace
{
// Tells recolour which fills to leave alone: without this test an outline-only shape with a
// transparent fill would turn solid. A gradient counts as visible as soon as one of its stops has
// some alpha.
bool isVisible (const juce::FillType& fill)
{
    if (fill.isGradient())
    {
        const auto& g = *fill.gradient;
        for (int i = 0; i < g.getNumColours(); ++i)
            if (g.getColour (i).getAlpha() > 0)
                return true;
        return false;
    }

    if (fill.isTiledImage())
        return fill.getOpacity() > 0.0f;

    return fill.colour.getAlpha() > 0;
}
} // namespace

IconImage::IconImage (const juce::String& relativePath)
{
    // Icon names may come from outside the program (collection icons are
    // named by the service), so the path must stay inside the images folder.
    const auto file = resolveImageFile (relativePath);
    if (file == juce::File())
    {
        // A plain name that is just not there is a missing icon, not a refusal.
        const auto trimmed = relativePath.trim();
        // Only picks the log message, since the icon stays empty either way: a missing
        // "icons/a.svg" is reported as not found, "../a.svg" as refused. A plain name that exists
        // but was still not resolved is also logged as refused.
        const bool plainName = trimmed.isNotEmpty() && ! juce::File::isAbsolutePath (trimmed) && ! trimmed.startsWithChar ('~') && ! trimmed.contains ("..")
                               && ! trimmed.containsChar ('\\');
        if (plainName && ! ResourceUtilities::getImagesFolder().getChildFile (trimmed).exists())
            VeskLogger::getInstance().logError ("IconImage::IconImage:", "Icon file not found: " + relativePath);
        else
            VeskLogger::getInstance().logError ("IconImage::IconImage:", "Refused icon path outside the images folder: " + relativePath);
        return;
    }

    juce::FileInputStream stream (file);
    if (stream.openedOk())
        source = juce::Drawable::createFromImageDataStream (stream);
}

IconImage::~IconImage() = default;

juce::File IconImage::resolveImageFile (const juce::String& relativePath)
{
    // Every component is resolved, so neither ".." nor a link to a folder
    // inside the images folder can lead out of it.
    return ResourceUtilities::resolveInsideFolder (ResourceUtilities::getImagesFolder(), relativePath.trim());
}

void IconImage::recolour (juce::Drawable& drawable, juce::Colour colour)
{
    // Only shapes carry a fill and a stroke; a group has neither and just passes the colour on to
    // its children. A gradient is replaced by the flat colour.
    if (auto* shape = dynamic_cast<juce::DrawableShape*> (&drawable))
    {
        if (isVisible (shape->getFill()))
            shape->setFill (colour);
        if (isVisible (shape->getStrokeFill()))
            shape->setStrokeFill (colour);
    }

    for (auto* child : drawable.getChildren())
        if (auto* d = dynamic_cast<juce::Drawable*> (child))
            recolour (*d, colour);
}

juce::Drawable* IconImage::findPart (juce::Drawable& drawable, const juce::String& partId)
{
    // JUCE's SVG loader stores an element's id as the component ID, so partId is the id written in
    // the SVG.
    if (drawable.getComponentID() == partId)
        return &drawable;

    for (auto* child : drawable.getChildren())
        if (auto* d = dynamic_cast<juce::Drawable*> (child))
            if (auto* found = findPart (*d, partId))
                return found;

    return nullptr;
}

void IconImage::setColour (juce::Colour colour)
{
    if (source == nullptr)
        return;

    // Starting from source each time keeps recolourings independent: after a fully transparent
    // colour, the same copy could not be recoloured again, as its fills would be skipped.
    working = source->createCopy();
    recolour (*working, colour);
}

std::unique_ptr<juce::Drawable> IconImage::createRecolouredCopy (juce::Colour colour)
{
    setColour (colour);
    return createCopy();
}

std::unique_ptr<juce::Drawable> IconImage::createCopy()
{
    // The move leaves working null, so a second call without a new setColour returns a copy in the
    // source's colours.
    if (working != nullptr)
        return std::move (working);

    if (source != nullptr)
        return source->createCopy();

    return {};
}

void IconImage::setPartColour (const juce::String& partId, juce::Colour colour)
{
    if (source == nullptr)
        return;

    if (auto* part = findPart (*source, partId))
        recolour (*part, colour);
}

juce::Path IconImage::getPath (const juce::String& partId)
{
    juce::Path result;
    auto* base = working != nullptr ? working.get() : source.get();

    if (base != nullptr)
    {
        auto* target = partId.isNotEmpty() ? findPart (*base, partId) : base;
        if (target != nullptr)
            result = target->getOutlineAsPath();
    }

    working.reset();
    return result;
}
