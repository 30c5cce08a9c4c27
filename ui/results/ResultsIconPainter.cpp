/*
 * Draws the row status icons by number. The first call of paintIcon loads the whole set through
 * loadIcons, which fixes the colours of the drawables at that moment; later calls just pick a
 * picture and fit it into the given area. The stars are kept as plain paths instead, so the caller
 * chooses their colour at each paint.
 */
#include "ui/results/ResultsIconPainter.h"

#include "core/ResourceUtilities.h"
#include "ui/look/ColourIds.h"
#include "ui/look/IconImage.h"

JUCE_IMPLEMENT_SINGLETON (ResultsIconPainter)

ResultsIconPainter::ResultsIconPainter() = default;

// Clears the singleton pointer, so that it does not dangle once the object has been deleted at
// shutdown.
ResultsIconPainter::~ResultsIconPainter() { clearSingletonInstance(); }

void ResultsIconPainter::loadIcons()
{
    // The colour is looked up once, at load time; after a change of colours the icons keep the old
    // ones until loadIcons runs again.
    const auto recoloured = [this] (const char* path, int colourId) { return IconImage (path).createRecolouredCopy (findColour (colourId)); };

    starOutline = IconImage ("icons/Favorite_Star_Icon.svg").getPath ("star");
    starFilled = IconImage ("icons/Favorite_Star_Filled_Icon.svg").getPath ("star");
    localIcon = recoloured ("icons/Local_Laptop_Icon.svg", ::ColourIds::textB);
    warningIcon = recoloured ("icons/Warning_Icon.svg", ::ColourIds::warningIcon);
    localLockedIcon = recoloured ("icons/Local_Laptop_Locked_Icon.svg", ::ColourIds::textB);
    cloudOnlineIcon = recoloured ("icons/Cloud_Icon_Online.svg", ::ColourIds::textB);
    cloudOfflineIcon = recoloured ("icons/Cloud_Icon_Offline.svg", ::ColourIds::textB);
    cloudTimedIcon = recoloured ("icons/Cloud_Timed_Icon.svg", ::ColourIds::textB);
    // Both target icons come from the same drawing and differ in colour; the faded one is also
    // painted at 0.3 opacity.
    targetIcon = recoloured ("icons/Collection_Target_Icon.svg", ::ColourIds::selectedItem);
    targetFadedIcon = recoloured ("icons/Collection_Target_Icon.svg", ::ColourIds::iconButtonHover);
    multimonoImage = juce::ImageFileFormat::loadFrom (ResourceUtilities::getImagesFolder().getChildFile ("MultimonoIcon.png"));
    iconsLoaded = true;
}

void ResultsIconPainter::paintIcon (juce::Graphics& g, int type, juce::Rectangle<float> area)
{
    if (! iconsLoaded)
        loadIcons();

    const auto fillStar = [&g, area] (const juce::Path& star)
    {
        // An empty path has no bounds to scale from, so nothing is filled.
        if (star.isEmpty())
            return;
        g.fillPath (star, star.getTransformToScaleToFit (area, true, juce::Justification::centred));
    };
    const auto draw = [&g, area] (const std::unique_ptr<juce::Drawable>& d, float opacity)
    {
        // An icon that could not be created stays null and is left out without affecting the
        // others.
        if (d != nullptr)
            d->drawWithin (g, area, juce::RectanglePlacement::centred, opacity);
    };

    switch (type)
    {
        case FavouriteFilled:
            fillStar (starFilled);
            break;
        case FavouriteOutline:
            fillStar (starOutline);
            break;
        case Local:
            draw (localIcon, 1.0f);
            break;
        case Warning:
            draw (warningIcon, 1.0f);
            break;
        case LocalLocked:
            draw (localLockedIcon, 1.0f);
            break;
        case CloudOnline:
            draw (cloudOnlineIcon, 1.0f);
            break;
        case CloudOffline:
            draw (cloudOfflineIcon, 1.0f);
            break;
        case CloudTimed:
            draw (cloudTimedIcon, 1.0f);
            break;
        case Target:
            draw (targetIcon, 1.0f);
            break;
        case TargetFaded:
            draw (targetFadedIcon, 0.3f);
            break;
        case Multimono:
            // The image is placed on whole pixels, unlike the vector icons, which take the area's
            // fractional coordinates.
            if (multimonoImage.isValid())
                g.drawImageWithin (multimonoImage, juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
                                   juce::roundToInt (area.getHeight()), juce::RectanglePlacement::centred);
            break;
        default:
            break;
    }
}
