/*
 * Gives JUCE and the program's own widgets one object to ask for drawing, by joining
 * LookAndFeel_V3 with a set of drawing interfaces. Control comes from outside: a widget being
 * painted or laid out calls one of the overrides and hands over its Graphics, size and state. The
 * layout overrides return sizes, fonts or child components that the drawing overrides then have to
 * fit, so the two kinds must change together. The shared state is the colour table inherited from
 * JUCE, which has to be filled before widgets paint from it.
 */
#pragma once

#include "ui/look/AccessoryPopupLookAndFeelMethods.h"
#include "ui/look/CheckboxLookAndFeelMethods.h"
#include "ui/look/CollectionDnDTargetLookAndFeelMethods.h"
#include "ui/look/CollectionTreeItemComponentLookAndFeelMethods.h"
#include "ui/look/ColourIds.h"
#include "ui/look/LoadingBarLookAndFeelMethods.h"
#include "ui/look/MessageDialogLookAndFeelMethods.h"
#include "ui/look/MultilineLabelLookAndFeelMethods.h"
#include "ui/look/PopoutButtonLookAndFeelMethods.h"
#include "ui/look/RectangleContainerLookAndFeelMethods.h"
#include "ui/look/ResultsListCellLookAndFeelMethods.h"
#include "ui/look/SeparatorComponentLookAndFeelMethods.h"
#include "ui/look/SpinnerLookAndFeelMethods.h"
#include "ui/look/ThumbnailComponentLookAndFeelMethods.h"
#include "ui/look/WaveformComponentLookAndFeelMethods.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look of every window of the program. It stores the default colours,
// routes every font to the built-in faces, restyles the JUCE widgets it
// overrides and draws the program's own widgets through their drawing
// interfaces. Every look-and-feel of the program derives from it, and
// widgets cast their look-and-feel to it.
class MainLookAndFeel :
    public juce::LookAndFeel_V3,
    public AccessoryPopupLookAndFeelMethods,
    public CheckboxLookAndFeelMethods,
    public CollectionDnDTargetLookAndFeelMethods,
    public CollectionTreeItemComponentLookAndFeelMethods,
    public LoadingBarLookAndFeelMethods,
    public MessageDialogLookAndFeelMethods,
    public MultilineLabelLookAndFeelMethods,
    public PopoutButtonLookAndFeelMethods,
    public RectangleContainerLookAndFeelMethods,
    public SeparatorComponentLookAndFeelMethods,
    public SpinnerLookAndFeelMethods,
    public ThumbnailComponentLookAndFeelMethods,
    public WaveformComponentLookAndFeelMethods,
    public ResultsListCellLookAndFeelMethods
{
public:
    // While this constructor runs, a virtual call such as refreshColours reaches this class's
    // version even if a variant is being built, because the variant's part does not exist yet. A
    // variant has to refresh again from its own constructor or later.
    MainLookAndFeel();
    // Must run after the components using this object have gone or been given another
    // look-and-feel; JUCE asserts in debug builds otherwise.
    ~MainLookAndFeel() override;

    // Derives the second layer of colours from the first; run after every
    // skin has been applied. Variants call this first, then add their own.
    virtual void refreshColours();

    // A font of one of the built-in styles ("Regular", "Medium", ...) at a height.
    static juce::Font getStyledFont (const juce::String& style, float height, int styleFlags = 0);

    // The tooltip text laid out: the part before the first "|" as a bold
    // title, the rest below it.
    static juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour);

    // A rectangle whose four corners are rounded with their own radii (0: square).
    static juce::Path createRoundedRectangle (juce::Rectangle<float> r, float topLeft, float topRight, float bottomLeft, float bottomRight);

    //==============================================================================
    int getDefaultScrollbarWidth() override;
    // JUCE resolves fonts through the default look-and-feel, not the one set on a component, and
    // caches the typeface it gets. This override therefore takes effect once the object is
    // installed as the default.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // TextButton paints this first and drawButtonText over it. The colour passed in already
    // reflects the toggle state, but not highlight or press, which arrive as the two flags.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    // Also used by JUCE when it measures a button to fit its text, so a font chosen here changes
    // widths as well as drawing.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // Replaces the whole painting of a ToggleButton, so the tick box and the label are both drawn
    // from here.
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    bool areLinesDrawnForTreeView (juce::TreeView&) override;
    // Asked for when the tree has no indent of its own set; it shifts rows by depth, so with 20 a
    // row two levels deeper starts 40 pixels further right.
    int getTreeViewIndentSize (juce::TreeView&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    // Both icon and textColour are pointers that may be null: no icon, and no colour set for this
    // item. Check them before use.
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    // Answers through the two reference parameters, so both must be set on each path, separators
    // included. A standardMenuItemHeight of zero or less means no height was requested. The width
    // has to allow for the font of getPopupMenuFont, or longer entries are cut short.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // The ComboBox takes ownership of the returned label, so it must be a new object each time. It
    // is asked for again when the look-and-feel changes.
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    // Called when the box is resized; the label's bounds must leave room for the arrow painted by
    // drawComboBox.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Painted before the thumb for the non-bar styles. Positions are pixels, not values: a
    // horizontal slider at half its range, with x 10 and width 100, gets sliderPos 60. The minimum
    // and maximum positions matter for the two- and three-value styles.
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                                     const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                                const juce::Slider::SliderStyle, juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    // icon is null when the window has none. The title space is what the title-bar buttons leave
    // free.
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    // Called with one of the DocumentWindow button constants; the window owns the returned button.
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // The size returned here becomes the width and height given to drawTooltip, so both need the
    // same text layout or the tip is clipped.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The width is measured along the bar and tabDepth across it, so for a vertical bar it is
    // really a height.
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    // columnFlags is a bit set and must be tested with a mask; it tells, among other things,
    // whether the table is sorted by this column and in which direction.
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId, int width, int height,
                                bool isMouseOver, bool isMouseDown, int columnFlags) override;

    // A progress outside 0 to 1 means the amount is unknown, so it must not be used directly as a
    // fraction of the width.
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress, const juce::String& textToShow) override;

    //==============================================================================
    void drawAccessoryPopup (juce::Graphics&, const AccessoryPopupPlacement&) override;

    void drawCheckboxBox (juce::Graphics&, juce::Button& checkbox) override;
    void drawCheckboxTick (juce::Graphics&, juce::Button& checkbox, const juce::Path& tick) override;
    void drawCheckboxText (juce::Graphics&, juce::Button& checkbox, const juce::String& text) override;

    // The overlay is a reference but targetRow is a pointer, so its type allows a call with no
    // row.
    void drawDropTargetOverlay (juce::Graphics&, CollectionDropTargetView& overlay, CollectionTreeRowView* targetRow, const CollectionDropState& state,
                                int rowHeight, int rowDepth) override;
    void drawTreeItemBackground (juce::Graphics&, CollectionTreeRowView& row, int cornerSize) override;

    void drawLoadingBarBackground (juce::Graphics&, juce::Component& bar, int x, int y, int w, int h) override;
    void drawLoadingBarProgress (juce::Graphics&, juce::Component& bar, int x, int y, int w, int h) override;

    void drawMessageDialogBackground (juce::Graphics&, int w, int h, juce::Colour fill, juce::Colour outline) override;

    void drawMultilineLabel (juce::Graphics&, MultilineLabel& label) override;

    void drawPopoutButtonArrow (juce::Graphics&, PopoutButton& button, const juce::Path& arrow) override;
    void drawPopoutButtonText (juce::Graphics&, PopoutButton& button) override;

    void drawRectangleContainer (juce::Graphics&, juce::Component& container, int x, int y, int w, int h, int cornerSize) override;

    void drawSeparator (juce::Graphics&, juce::Component& separator, int x, int y, int w, int h) override;

    // The path and its transform arrive separately, so the transform must be applied when drawing
    // or the shape appears unplaced.
    void drawSpinnerOuter (juce::Graphics&, juce::Component& spinner, const juce::Path&, const juce::AffineTransform&) override;
    void drawSpinnerInner (juce::Graphics&, juce::Component& spinner, const juce::Path&, const juce::AffineTransform&) override;

    // No component is passed, so the area has to come from the Graphics clip and the colour from
    // this object.
    void fillThumbnailBackground (juce::Graphics&) override;
    void drawNoFileMessage (juce::Graphics&, juce::Component& thumbnail, int x, int y, int w, int h) override;

    void drawWaveformMessage (juce::Graphics&, WaveformMessageView& waveform) override;

    void drawResultsCell (juce::Graphics&, const juce::String& text, const juce::Rectangle<float>& area, const juce::Colour& textColour) override;

private:
    // Copying is disabled, so share this object by reference or pointer. Debug builds also report
    // instances still alive at exit.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainLookAndFeel)
};
