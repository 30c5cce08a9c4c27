/*
 * Checks the path from an SVG file to coloured pixels. IconImage resolves a path below the images
 * folder, parses the file and hands out recoloured copies or outlines; Icon and DragTarget draw
 * such icons in look-and-feel colours; ClippedImageComponent draws a plain image inside a path.
 * Most tests write a small SVG with known geometry through ImageFixture, render it and read single
 * pixels. Others go through the shipped icons and pictures, or make sure that paths leading out of
 * the images folder load nothing.
 */
#include "LookTestHelpers.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "support/TestSupport.h"
#include "ui/look/ClippedImageComponent.h"
#include "ui/look/DragTarget.h"
#include "ui/look/Icon.h"
#include "ui/look/IconImage.h"

#include <gtest/gtest.h>

using looktest::ImageFixture;

namespace
{
// A black 20 x 20 square with a 10 x 10 hole cut out (even-odd), plus an
// invisible square that must stay invisible.
const char* const squareWithHole = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <path id="frame" fill="#000000" fill-rule="evenodd" d="M0 0 H20 V20 H0 Z M5 5 V15 H15 V5 Z"/>
  <rect id="ghost" x="7" y="7" width="6" height="6" fill="#000000" fill-opacity="0"/>
</svg>)";

// Two 10 x 10 halves. The left one sits inside a group, so colouring the group must reach the
// shape below it.
const char* const twoParts = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
  <g id="group"><rect id="left" x="0" y="0" width="10" height="10" fill="#000000"/></g>
  <rect id="right" x="10" y="0" width="10" height="10" fill="#000000"/>
</svg>)";

// Stretches the drawable over the whole image, so one SVG unit is one pixel when w and h equal the
// size of the SVG.
juce::Image render (juce::Drawable& d, int w, int h)
{
    return looktest::paintWith (w, h,
                                [&] (juce::Graphics& g) {
        d.drawWithin (g, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit, 1.0f);
    });
}

juce::String logText() { return VeskLogger::getInstance().getLogFile().loadFileAsString(); }
} // namespace

TEST (IconImage, RecolouringKeepsHolesAndInvisibleShapes)
{
    ImageFixture svg (squareWithHole);
    IconImage icon (svg.relativePath);
    ASSERT_FALSE (icon.isEmpty());

    // The working SVG is black, so white pixels can only come from the recolouring.
    auto white = icon.createRecolouredCopy (juce::Colours::white);
    ASSERT_NE (white, nullptr);
    const auto image = render (*white, 20, 20);

    // The frame is 5 units wide, so x = 2 and x = 17 lie on it, left and right of the hole.
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xFFFFFFFFu); // the frame
    EXPECT_EQ (image.getPixelAt (17, 10).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0); // the hole, ghost included
    // Inside the hole but outside the ghost square, which starts at 7. Together with (10, 10) this
    // tells a filled hole from a ghost made visible.
    EXPECT_EQ (image.getPixelAt (6, 6).getAlpha(), 0);
}

TEST (IconImage, CopiesComeFromTheWorkingCopyOnce)
{
    ImageFixture svg (squareWithHole);
    IconImage icon (svg.relativePath);

    // Colours the working copy only. The first createCopy hands that copy out and the next one
    // starts again from the black source, so a colour has to be set before each copy that needs
    // it.
    icon.setColour (juce::Colours::red);
    auto first = icon.createCopy();
    auto second = icon.createCopy();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (render (*first, 20, 20).getPixelAt (2, 2).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (render (*second, 20, 20).getPixelAt (2, 2).getARGB(), 0xFF000000u); // the source is untouched
}

TEST (IconImage, MissingFileGivesAnEmptyIcon)
{
    // A missing file must leave an object that can still be used: copies are null, paths are empty
    // and setters do nothing.
    IconImage icon ("icons/No_Such_Icon.svg");
    EXPECT_TRUE (icon.isEmpty());
    EXPECT_EQ (icon.createRecolouredCopy (juce::Colours::white), nullptr);
    EXPECT_EQ (icon.createCopy(), nullptr);
    EXPECT_TRUE (icon.getPath().isEmpty());
    EXPECT_TRUE (icon.getPath ("outerpath").isEmpty());
    // An empty result is a fresh juce::Path, which uses non-zero winding by default.
    EXPECT_TRUE (icon.getPath().isUsingNonZeroWinding());
    icon.setPartColour ("x", juce::Colours::red); // nothing to do, no crash
}

TEST (IconImage, PartsAreFoundAndRecolouredBySvgId)
{
    ImageFixture svg (twoParts);
    IconImage icon (svg.relativePath);

    icon.setPartColour ("right", juce::Colours::blue);
    // Nothing names "left" here. It turns red because it belongs to the group.
    icon.setPartColour ("group", juce::Colours::red);
    auto copy = icon.createCopy();
    ASSERT_NE (copy, nullptr);
    const auto image = render (*copy, 20, 10);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (image.getPixelAt (15, 5).getARGB(), 0xFF0000FFu);

    EXPECT_EQ (icon.getPath ("left").getBounds(), juce::Rectangle<float> (0, 0, 10, 10));
    EXPECT_EQ (icon.getPath ("right").getBounds(), juce::Rectangle<float> (10, 0, 10, 10));
    // Without an id the outlines of the parts are joined, so the two halves give the full width of
    // 20.
    EXPECT_EQ (icon.getPath().getBounds(), juce::Rectangle<float> (0, 0, 20, 10));
    EXPECT_TRUE (icon.getPath ("nothing").isEmpty());
}

TEST (IconImage, RefusesPathsLeavingTheImagesFolder)
{
    // A readable SVG just outside the images folder.
    const auto outside = ResourceUtilities::getResourcesFolder().getChildFile ("outside-" + juce::Uuid().toString() + ".svg");
    // The file exists and parses, so an empty icon below is due to the path check and not to a
    // missing file.
    outside.replaceWithText (squareWithHole);

    const juce::String relative = "../" + outside.getFileName();
    // Covers a step up, a step down followed by two up, an absolute path, a home path and an empty
    // one. "icons/../../" goes into icons, back to images and then one level above it.
    const juce::String refused[] = { relative, "icons/../../" + outside.getFileName(), outside.getFullPathName(), "~/x.svg", "" };
    for (const auto& path : refused)
    {
        IconImage icon (path);
        EXPECT_TRUE (icon.isEmpty()) << path;
        // A refused path resolves to an empty juce::File, so there is no location left to load
        // from.
        EXPECT_EQ (IconImage::resolveImageFile (path), juce::File()) << path;
    }
    EXPECT_TRUE (logText().contains ("IconImage::IconImage:\tRefused icon path outside the images folder: " + relative));

    // "." and ".." that stay inside are fine.
    EXPECT_FALSE (IconImage ("icons/../icons/./Checkmark.svg").isEmpty());

    // A plain name that is not there is reported as missing, not as refused.
    const juce::String missing = "icons/no-such-icon-" + juce::Uuid().toString() + ".svg";
    // The name contains a new Uuid, so the log lines searched for below can only come from this
    // call.
    EXPECT_TRUE (IconImage (missing).isEmpty());
    EXPECT_TRUE (logText().contains ("IconImage::IconImage:\tIcon file not found: " + missing));
    // A missing file and a refused path are logged differently, and only one of the two messages
    // may appear.
    EXPECT_FALSE (logText().contains ("outside the images folder: " + missing));
    // The file lies in the real resources folder and not in a temporary one, so it has to be
    // removed.
    outside.deleteFile();
}

TEST (IconImage, RefusesALinkToAFolderOutsideTheImagesFolder)
{
    // images/<link> -> a folder outside holding a readable SVG: the name
    // looks like a child of the images folder, but its resolved path is not.
    const auto outsideFolder = orvanta::test::makeTempFolder ("outside-icons");
    outsideFolder.getChildFile ("secret.svg").replaceWithText (squareWithHole);
    const auto linkName = "link-" + juce::Uuid().toString();
    const auto link = ResourceUtilities::getImagesFolder().getChildFile (linkName);
    // Without the link the two checks below would pass merely because the file is not found, so
    // the test stops here if it can't be made.
    ASSERT_TRUE (outsideFolder.createSymbolicLink (link, true));

    EXPECT_TRUE (IconImage (linkName + "/secret.svg").isEmpty());
    EXPECT_EQ (IconImage::resolveImageFile (linkName + "/secret.svg"), juce::File());
    // Removes the link from the images folder and leaves the folder it points to alone.
    link.deleteFile();
}

TEST (IconImage, ShippedIconsExistAndParse)
{
    const char* const icons[] = {
        "Checkmark",
        "Small_Arrow_Down_Icon",
        "Small_Arrow_Up_Icon",
        "Mini_Spinner",
        "No_Colour_Icon",
        "Window_Close_Icon",
        "Checkmark_Inverted_Icon",
        "Drag_Target_Large",
        "External_Link_Icon",
        "Logout_Icon",
        "Collection_Stack",
        "Remapper_Add_New_Icon",
        "Remapper_Arrow_Icon",
        "Remapper_Browse_Button",
        "Remapper_Confirm_Icon",
        "Remapper_Delete_Icon",
    };
    for (auto* name : icons)
    {
        IconImage icon (juce::String ("icons/") + name + ".svg");
        EXPECT_FALSE (icon.isEmpty()) << name;
        // A file can parse and still hold no shapes, so the outline is checked as well.
        EXPECT_FALSE (icon.getPath().isEmpty()) << name;
    }

    IconImage spinner ("icons/Mini_Spinner.svg");
    // These two ids must exist in the file for its parts to be found separately.
    EXPECT_FALSE (spinner.getPath ("outerpath").isEmpty());
    EXPECT_FALSE (spinner.getPath ("innerpath").isEmpty());
}

TEST (IconImage, WaveformTransportAndSendIconsExistAndParse)
{
    const char* const icons[] = {
        "Playhead_Handle",    "Crop_Handle_In",     "Crop_Handle_Out",     "Fade_In_Flag",     "Fade_Out_Flag", "Play_Icon",          "Stop_Icon",
        "Play_Disabled_Icon", "Reverse_Icon",       "Loop_Icon",           "Zoom_In_Icon",     "Zoom_Out_Icon", "Waveform_Drag_Icon", "Waveform_Drag_Bubble",
        "Download_Icon",      "Send_Complete_Icon", "Send_Error_Icon",     "Relinker",         "Remapper",      "Send_Icon_Small",    "Send_Drag_Drop_Icon",
        "Send_File_Icon",     "Send_Premiere_Icon", "Send_Pro_Tools_Icon", "Send_Reaper_Icon", "Arrow_Down",
    };
    for (auto* name : icons)
    {
        IconImage icon (juce::String ("icons/") + name + ".svg");
        EXPECT_FALSE (icon.isEmpty()) << name;
        EXPECT_FALSE (icon.getPath().isEmpty()) << name;
    }

    // The fade handles recolour only the flag, which must be there, and keep
    // a mark of their own on it.
    for (auto* name : { "Fade_In_Flag", "Fade_Out_Flag" })
    {
        IconImage flag (juce::String ("icons/") + name + ".svg");
        const auto whole = flag.getPath().getBounds();
        const auto background = flag.getPath ("background").getBounds();
        EXPECT_FALSE (background.isEmpty()) << name;
        // Equal bounds mean that the flag shape spans the whole icon, so colouring "background"
        // alone colours the full flag and "ramp" lies within it.
        EXPECT_EQ (background, whole) << name;
        EXPECT_FALSE (flag.getPath ("ramp").isEmpty()) << name;
    }
}

TEST (IconImage, ShippedPicturesExistAndDecode)
{
    const char* const pictures[] = {
        "icons/Drag_Progress_Background.png",  "icons/HI_Quality_Text.png", "icons/Send_Clip_Drag_Icon.png",
        "icons/Send_Clip_Drag_Hover_Icon.png", "MultimonoIcon.png",
    };
    for (auto* name : pictures)
    {
        // These are bitmaps, so they are loaded with JUCE's image reader and not with IconImage. A
        // missing file and one that can't be decoded both give an invalid image.
        const auto image = juce::ImageFileFormat::loadFrom (ResourceUtilities::getImagesFolder().getChildFile (name));
        EXPECT_TRUE (image.isValid()) << name;
    }
}

TEST (Icon, FollowsItsColourIdAcrossLookAndFeelChanges)
{
    looktest::DefaultLookAndFeel scoped;
    ImageFixture svg (squareWithHole);
    Icon icon (svg.relativePath, ColourIds::alertText);
    icon.setSize (20, 20);
    bool self = true, children = true;
    icon.getInterceptsMouseClicks (self, children);
    // Clicks go through the icon to whatever lies behind it.
    EXPECT_FALSE (self || children);
    EXPECT_EQ (looktest::paint (icon).getPixelAt (2, 2).getARGB(), 0xFFFB615Du);

    scoped.lf.setColour (ColourIds::alertText, juce::Colour (0xFF00FF00u));
    // Setting a colour on a look-and-feel does not notify components, so the change is sent by
    // hand and the icon then takes the new colour.
    icon.sendLookAndFeelChange();
    EXPECT_EQ (looktest::paint (icon).getPixelAt (2, 2).getARGB(), 0xFF00FF00u);

    icon.setSize (40, 40); // scaled to fit
    // At twice the size the frame is 10 px wide and the hole runs from 10 to 30. Pixel 36 lies on
    // the frame, and would be empty if the icon had stayed at 20 px.
    EXPECT_EQ (looktest::paint (icon).getPixelAt (36, 36).getARGB(), 0xFF00FF00u);
    EXPECT_EQ (looktest::paint (icon).getPixelAt (20, 20).getAlpha(), 0);
}

TEST (Icon, NegativeIdUsesPartColoursOrTheFilesOwn)
{
    looktest::DefaultLookAndFeel scoped;
    ImageFixture svg (twoParts);
    // With -1 there is no overall colour, so the black of the file shows.
    Icon icon (svg.relativePath, -1);
    icon.setSize (20, 10);
    EXPECT_EQ (looktest::paint (icon).getPixelAt (15, 5).getARGB(), 0xFF000000u);

    icon.setPartColourIds ({ { "right", ColourIds::alertText } });
    const auto image = looktest::paint (icon);
    EXPECT_EQ (image.getPixelAt (15, 5).getARGB(), 0xFFFB615Du);
    // Only the part that was named changes; the other half keeps the colour from the file.
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xFF000000u);

    Icon missing ("icons/Missing.svg", 0);
    missing.setSize (10, 10);
    EXPECT_EQ (missing.getDrawable(), nullptr);
    // A missing icon paints nothing at all, so a component may hold one and still be drawn.
    EXPECT_TRUE (looktest::anyInkBounds (looktest::paint (missing)).isEmpty());
}

TEST (DragTarget, SwitchesColoursAndFollowsTheSkin)
{
    looktest::DefaultLookAndFeel scoped;
    DragTarget target;
    target.setSize (64, 64);
    EXPECT_FALSE (target.isHighlighted());

    // Paints afresh on each call, so it sees the current state. The point lies halfway down the
    // left side, on the frame.
    const auto frameColour = [&] { return looktest::paint (target).getPixelAt (3, 32); };
    // The alpha 0x1A is 26 of 255, about 10 %, and 0x33 below is 20 %. Translucent pixels are
    // stored premultiplied and lose a little to rounding, hence the tolerance.
    EXPECT_TRUE (looktest::near (frameColour(), juce::Colour (0x1AFFFFFFu)));

    target.setHighlighted (true);
    EXPECT_TRUE (looktest::near (frameColour(), juce::Colour (0x33FFFFFFu)));

    target.setHighlighted (false);
    scoped.lf.setColour (ColourIds::dragTargetIcon, juce::Colour (0xFFFF0000u));
    target.sendLookAndFeelChange();
    // An opaque colour has no such rounding, so it is compared exactly.
    EXPECT_EQ (frameColour().getARGB(), 0xFFFF0000u);
}

TEST (ClippedImageComponent, DrawsTheFittedImageInsideItsClipPath)
{
    juce::Image red (juce::Image::ARGB, 10, 10, true);
    red.clear (red.getBounds(), juce::Colours::red);

    ClippedImageComponent c;
    c.setSize (40, 20);
    c.setImage (red);
    // The 10 x 10 image grows by 2 to fill the height of 20 and is centred across: (40 - 20) / 2 =
    // 10.
    EXPECT_EQ (c.getImageBounds(), juce::Rectangle<float> (10, 0, 20, 20));

    auto image = looktest::paint (c);
    // With no clip path set the whole fitted image is drawn.
    EXPECT_EQ (looktest::opaqueBounds (image), juce::Rectangle<int> (10, 0, 20, 20));
    EXPECT_EQ (image.getPixelAt (10, 0).getARGB(), 0xFFFF0000u);

    juce::Path rounded;
    // The path is given in the component's coordinates and matches the image bounds, so it only
    // cuts the corners.
    rounded.addRoundedRectangle (10.0f, 0.0f, 20.0f, 20.0f, 8.0f);
    c.setClipPath (rounded);
    image = looktest::paint (c);
    // The corner circle has its centre at (18, 8) and a radius of 8. The middle of this pixel is
    // about 10.6 away, so it lies outside and stays clear.
    EXPECT_EQ (image.getPixelAt (10, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 10).getARGB(), 0xFFFF0000u);
}
