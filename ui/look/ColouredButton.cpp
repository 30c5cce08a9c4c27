/*
 * Keeps a button's look in its component properties, keyed by five states, and turns them into
 * colours, icon drawables and positions. The setters write the properties, and the static getters
 * read them from a plain juce::Button. Icon changes run through updateIcons, which makes a
 * drawable per state, then buttonStateChanged, which shows the right one as a child, then resized,
 * which scales it into getIconBounds. currentIcon only points at a drawable owned by
 * stateDrawables, so it has to be detached before those are replaced.
 */
#include "ui/look/ColouredButton.h"

#include "ui/look/ColourIds.h"

namespace
{
// Property names are built from these spellings, so changing one cuts it off from the names that
// the setters write.
const char* const stateNames[] = { "off", "on", "onHover", "offHover", "disabled" };

// "on" -> "On", "offHover" -> "OffHover": the state's part of property names.
juce::String propertyPart (const juce::String& stateName)
{
    for (auto* s : stateNames)
        if (stateName == s)
            return stateName.substring (0, 1).toUpperCase() + stateName.substring (1);
    return "Off";
}

juce::String normalisedState (const juce::Button& button, const juce::String& stateName)
{
    // An empty name asks for the button's current state; a name that is not in the table counts as
    // off.
    if (stateName.isEmpty())
        return ColouredButton::getStateNameOf (button);

    for (auto* s : stateNames)
        if (stateName == s)
            return stateName;
    return "off";
}

// Needed only when the button stores neither a colour nor a colour id for the state.
int defaultBackgroundId (const juce::String& state)
{
    if (state == "on" || state == "onHover")
        return ::ColourIds::selectedItem;
    if (state == "offHover")
        return ::ColourIds::disabledContent;
    return ::ColourIds::raisedBackground; // off, disabled
}

int defaultContentId (const juce::String& state)
{
    if (state == "on" || state == "onHover")
        return ::ColourIds::paneBackground;
    if (state == "offHover")
        return ::ColourIds::secondaryText;
    if (state == "disabled")
        return ::ColourIds::headerBackground;
    return ::ColourIds::inactiveContent;
}

juce::Colour resolve (const juce::Button& button, const juce::String& prefix, const juce::String& state, int defaultId)
{
    const auto& props = button.getProperties();
    const auto part = propertyPart (state);

    // A literal colour wins over a colour id, and an id over the default. For the background in
    // state offHover the keys are backgroundOffHoverColour and then backgroundOffHoverColourId. A
    // literal stays fixed, while an id is resolved through the button and so follows its
    // look-and-feel. The literal is stored as hex text, such as ffff0000 for opaque red.
    if (const auto* hex = props.getVarPointer (juce::Identifier (prefix + part + "Colour")))
        return juce::Colour ((juce::uint32) hex->toString().getHexValue32());

    if (const auto* id = props.getVarPointer (juce::Identifier (prefix + part + "ColourId")))
        return button.findColour ((int) *id);

    return button.findColour (defaultId);
}

juce::String rectangleText (juce::Rectangle<float> r)
{
    // An empty rectangle at the origin gets the same text that marks unpinned text elsewhere,
    // whatever toString would write for it.
    if (r.isEmpty() && r.getPosition().isOrigin())
        return "0 0 0 0";
    return r.toString();
}
} // namespace

ColouredButton::ColouredButton()
    : ColouredButton (juce::String())
{
}

ColouredButton::ColouredButton (const juce::String& buttonName)
    : juce::TextButton (buttonName)
{
    // Clicking the button leaves the keyboard focus where it is.
    setMouseClickGrabsKeyboardFocus (false);
}

ColouredButton::~ColouredButton()
{
    // The icon is a child component but belongs to stateDrawables, so it is detached before the
    // members are destroyed.
    if (currentIcon != nullptr)
        removeChildComponent (currentIcon);
    currentIcon = nullptr;
}

//==============================================================================
juce::String ColouredButton::getStateNameOf (const juce::Button& button)
{
    // Disabled takes precedence over hover and toggle state. A pressed button counts as hovered,
    // so there is no separate name for it.
    if (! button.isEnabled())
        return "disabled";

    const auto s = button.getState();
    if (s == juce::Button::buttonOver || s == juce::Button::buttonDown)
        return button.getToggleState() ? "onHover" : "offHover";

    return button.getToggleState() ? "on" : "off";
}

juce::Colour ColouredButton::getBackgroundColourOf (const juce::Button& button, const juce::String& stateName)
{
    // Normalising first makes the property lookup and the default id refer to the same state.
    const auto state = normalisedState (button, stateName);
    return resolve (button, "background", state, defaultBackgroundId (state));
}

juce::Colour ColouredButton::getContentColourOf (const juce::Button& button, const juce::String& stateName)
{
    const auto state = normalisedState (button, stateName);
    return resolve (button, "content", state, defaultContentId (state));
}

juce::String ColouredButton::getStateName() const { return getStateNameOf (*this); }
juce::Colour ColouredButton::getBackgroundColour (const juce::String& s) const { return getBackgroundColourOf (*this, s); }
juce::Colour ColouredButton::getContentColour (const juce::String& s) const { return getContentColourOf (*this, s); }

juce::Colour ColouredButton::getIconColour (const juce::String& stateName) const
{
    const auto state = normalisedState (*this, stateName);
    // An id set just for the icon, such as iconOnColourId, wins; otherwise the icon takes the
    // content colour of the same state.
    if (const auto* id = getProperties().getVarPointer (juce::Identifier ("icon" + propertyPart (state) + "ColourId")))
        return findColour ((int) *id);
    return getContentColour (state);
}

//==============================================================================
void ColouredButton::setButtonType (const juce::String& type) { getProperties().set ("buttonType", type); }

void ColouredButton::setBackgroundColourId (int colourId, int state)
{
    auto& p = getProperties();
    switch (state)
    {
        case On:
            p.set ("backgroundOnColourId", colourId);
            break;
        case Off:
            p.set ("backgroundOffColourId", colourId);
            break;
        case Hover:
            p.set ("backgroundOnHoverColourId", colourId);
            p.set ("backgroundOffHoverColourId", colourId);
            break;
        case OnHover:
            p.set ("backgroundOnHoverColourId", colourId);
            break;
        case OffHover:
            p.set ("backgroundOffHoverColourId", colourId);
            break;
        case Disabled:
            p.set ("backgroundDisabledColourId", colourId);
            break;
        // All leaves the disabled background alone, unlike the same value in setContentColourId;
        // use Disabled to set that one.
        case All:
            p.set ("backgroundOnColourId", colourId);
            p.set ("backgroundOffColourId", colourId);
            p.set ("backgroundOnHoverColourId", colourId);
            p.set ("backgroundOffHoverColourId", colourId);
            break;
        default:
            break;
    }
    repaint();
}

void ColouredButton::setContentColourId (int colourId, int state)
{
    auto& p = getProperties();
    switch (state)
    {
        case On:
            p.set ("contentOnColourId", colourId);
            break;
        case Off:
            p.set ("contentOffColourId", colourId);
            break;
        case Hover:
            p.set ("contentOnHoverColourId", colourId);
            p.set ("contentOffHoverColourId", colourId);
            break;
        case OnHover:
            p.set ("contentOnHoverColourId", colourId);
            break;
        case OffHover:
            p.set ("contentOffHoverColourId", colourId);
            break;
        case Disabled:
            p.set ("contentDisabledColourId", colourId);
            break;
        case All:
            p.set ("contentOnColourId", colourId);
            p.set ("contentOffColourId", colourId);
            p.set ("contentOnHoverColourId", colourId);
            p.set ("contentOffHoverColourId", colourId);
            p.set ("contentDisabledColourId", colourId);
            break;
        default:
            break;
    }
    // The icon drawables are made with the content colour already in them, so a repaint alone
    // would keep showing the old colour.
    updateIcons();
}

void ColouredButton::setBackgroundColour (juce::Colour colour, int state)
{
    // Colours set here hide the ids from setBackgroundColourId until clearBackgroundColours
    // removes them. Only All and Off store anything; other states change no colour.
    auto& p = getProperties();
    const auto hex = juce::String::toHexString ((int) colour.getARGB());

    if (state == All)
    {
        p.set ("backgroundOnColour", hex);
        p.set ("backgroundOffColour", hex);
        p.set ("backgroundOnHoverColour", hex);
        p.set ("backgroundOffHoverColour", hex);
    }
    else if (state == Off)
    {
        p.set ("backgroundOffColour", hex);
    }
    repaint();
}

void ColouredButton::clearBackgroundColours()
{
    // The colour ids are kept, so they take effect again once the literal colours are gone.
    auto& p = getProperties();
    p.remove ("backgroundOnColour");
    p.remove ("backgroundOffColour");
    p.remove ("backgroundOnHoverColour");
    p.remove ("backgroundOffHoverColour");
    repaint();
}

void ColouredButton::setCornerRadius (int side, int radius)
{
    // Side 0 sets only the left radius and 1 only the right; any other value, such as the 2 that
    // ColourPicker passes, sets both.
    if (side != 1)
        getProperties().set ("overrideLeftRadius", radius);
    if (side != 0)
        getProperties().set ("overrideRightRadius", radius);
}

void ColouredButton::setTextJustification (int justificationFlags, bool pinToIcon)
{
    getProperties().set ("textJustification", justificationFlags);
    textPinnedToIcon = pinToIcon;
    // This is a snapshot of the icon's bounds. resized refreshes it, which is why the choice is
    // also kept in textPinnedToIcon.
    getProperties().set ("pinTextToIcon", pinToIcon ? rectangleText (getIconBounds()) : juce::String ("0 0 0 0"));
}

void ColouredButton::setIconJustification (int justificationFlags) { getProperties().set ("iconJustification", justificationFlags); }

void ColouredButton::setJustification (int justificationFlags)
{
    // The icon goes first because pinning the text records the icon's bounds, and these depend on
    // the icon's justification.
    setIconJustification (justificationFlags);
    setTextJustification (justificationFlags, true);
}

void ColouredButton::setTextXOffset (int pixels)
{
    getProperties().set ("textXOffset", pixels);
    resized();
}

void ColouredButton::setIconXOffset (int pixels)
{
    iconXOffset = pixels;
    resized();
}

void ColouredButton::setIconHeight (int pixels, int state)
{
    switch (state)
    {
        case On:
            getProperties().set ("iconOnHeight", pixels);
            break;
        case Off:
            getProperties().set ("iconOffHeight", pixels);
            break;
        case Disabled:
            getProperties().set ("iconDisabledHeight", pixels);
            break;
        // The remaining states, hover included, share the general height, which getIconHeight uses
        // when no more specific one applies.
        default:
            getProperties().set ("iconHeight", pixels);
            break;
    }
    resized();
}

void ColouredButton::disableHoverIcons() { hoverIconsEnabled = false; }

void ColouredButton::useOffIconWhenDisabled()
{
    // A disabled button now uses the off drawable; the call below swaps it in at once if the
    // button is already disabled.
    disabledIconEnabled = false;
    buttonStateChanged();
}

//==============================================================================
void ColouredButton::setIcon (const juce::String& iconPath, bool iconOnlyButton)
{
    defaultIcon = std::make_unique<IconImage> (iconPath);
    iconOnly = iconOnlyButton;

    // paintButton draws no background for an icon-only button, so the state has to show in the
    // icon's colour. These ids replace content ids set earlier, so custom ones must be set after
    // this call.
    if (iconOnly)
    {
        auto& p = getProperties();
        p.set ("contentOnColourId", (int) ::ColourIds::selectedItem);
        p.set ("contentOnHoverColourId", (int) ::ColourIds::selectedItem);
        p.set ("contentOffColourId", (int) ::ColourIds::inactiveContent);
        p.set ("contentOffHoverColourId", (int) ::ColourIds::secondaryText);
        p.set ("contentDisabledColourId", (int) ::ColourIds::disabledContent);
    }

    updateIcons();
}

void ColouredButton::setIcons (const juce::String& onPath, const juce::String& offPath, const juce::String& disabledPath)
{
    onIcon = std::make_unique<IconImage> (onPath);
    offIcon = std::make_unique<IconImage> (offPath);
    // An empty path keeps a disabled icon from an earlier call. With none at all, the disabled
    // state uses defaultIcon, which is the off icon here.
    if (disabledPath.isNotEmpty())
        disabledIcon = std::make_unique<IconImage> (disabledPath);
    // Needed even though offIcon holds the same image, because updateIcons does nothing without a
    // defaultIcon.
    defaultIcon = std::make_unique<IconImage> (offPath);
    updateIcons();
}

void ColouredButton::setIconPartColours (const PartColourMap& partColours)
{
    iconPartColours = partColours;
    updateIcons();
}

std::unique_ptr<juce::Drawable> ColouredButton::createStateDrawable (const juce::String& stateName)
{
    // Hover states share the icon of their on or off state. An icon that is missing or empty falls
    // back to this one.
    IconImage* source = defaultIcon.get();

    if ((stateName == "on" || stateName == "onHover") && onIcon != nullptr && ! onIcon->isEmpty())
        source = onIcon.get();
    else if ((stateName == "off" || stateName == "offHover") && offIcon != nullptr && ! offIcon->isEmpty())
        source = offIcon.get();
    else if (stateName == "disabled" && disabledIcon != nullptr && ! disabledIcon->isEmpty())
        source = disabledIcon.get();

    if (source == nullptr || source->isEmpty())
        return {};

    // Without part colours the whole icon is drawn in the single icon colour of the state.
    if (iconPartColours.empty())
        return source->createRecolouredCopy (getIconColour (stateName));

    // Looks for the exact state first, then for onHover the "on" entry, then the "off" entry. With
    // only "on" and "off" given, onHover uses "on", while offHover and disabled use "off".
    const std::map<juce::String, int>* entry = nullptr;
    if (auto it = iconPartColours.find (stateName); it != iconPartColours.end())
        entry = &it->second;
    else if (auto on = iconPartColours.find ("on"); stateName == "onHover" && on != iconPartColours.end())
        entry = &on->second;
    else if (auto off = iconPartColours.find ("off"); off != iconPartColours.end())
        entry = &off->second;

    if (entry != nullptr)
        for (const auto& [partId, colourId] : *entry)
            source->setPartColour (partId, findColour (colourId));

    // Copied last, so that the drawable carries the part colours just set.
    return source->createCopy();
}

void ColouredButton::updateIcons()
{
    // Only setIcon and setIcons create defaultIcon, so colour changes made before them have
    // nothing to build.
    if (defaultIcon == nullptr)
        return;

    // The assignments below delete the old drawables. Detaching the child and clearing the pointer
    // first keeps currentIcon from pointing at a deleted one.
    if (currentIcon != nullptr)
        removeChildComponent (currentIcon);
    currentIcon = nullptr;

    stateDrawables[offIndex] = createStateDrawable ("off");
    stateDrawables[onIndex] = createStateDrawable ("on");
    stateDrawables[onHoverIndex] = createStateDrawable ("onHover");
    stateDrawables[offHoverIndex] = createStateDrawable ("offHover");
    stateDrawables[disabledIndex] = createStateDrawable ("disabled");

    buttonStateChanged();
}

bool ColouredButton::isOverOrDown() const
{
    const auto s = getState();
    return s == buttonOver || s == buttonDown;
}

void ColouredButton::buttonStateChanged()
{
    repaint();

    // Disabled is tested first, then hover, then the plain toggle state. With hover icons switched
    // off, a hovered button keeps its plain on or off drawable.
    juce::Drawable* chosen = nullptr;
    if (! isEnabled())
        chosen = (disabledIconEnabled ? stateDrawables[disabledIndex] : stateDrawables[offIndex]).get();
    else if (hoverIconsEnabled && isOverOrDown())
        chosen = (getToggleState() ? stateDrawables[onHoverIndex] : stateDrawables[offHoverIndex]).get();
    else
        chosen = (getToggleState() ? stateDrawables[onIndex] : stateDrawables[offIndex]).get();

    // Moving from hovered to pressed picks the same drawable, so the child is left in place.
    if (chosen != currentIcon)
    {
        if (currentIcon != nullptr)
            removeChildComponent (currentIcon);
        currentIcon = chosen;

        if (currentIcon != nullptr)
        {
            // The icon covers part of the button, and clicks there must still reach the button.
            currentIcon->setInterceptsMouseClicks (false, false);
            currentIcon->setVisible (true);
            addChildComponent (currentIcon);
        }
    }

    // Runs even when the drawable stays the same, because getIconHeight depends on the enabled and
    // toggle states.
    resized();
}

//==============================================================================
int ColouredButton::getIconHeight() const
{
    // The disabled height comes first, then the one for the toggle state, then the general one. A
    // disabled button without a height of its own uses its on or off height. The final -1 makes
    // getIconBounds return an empty rectangle.
    const auto& p = getProperties();
    if (p.contains ("iconDisabledHeight") && ! isEnabled())
        return (int) p["iconDisabledHeight"];
    if (p.contains ("iconOnHeight") && getToggleState())
        return (int) p["iconOnHeight"];
    if (p.contains ("iconOffHeight") && ! getToggleState())
        return (int) p["iconOffHeight"];
    if (p.contains ("iconHeight"))
        return (int) p["iconHeight"];
    return -1;
}

juce::Rectangle<float> ColouredButton::getIconContentArea() const
{
    if (currentIcon == nullptr)
        return {};
    // A composite has a content area of its own, which can include a margin around the shapes;
    // other drawables only have the bounds of what they draw.
    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (currentIcon))
        return composite->getContentArea();
    return currentIcon->getDrawableBounds();
}

juce::Rectangle<float> ColouredButton::getIconBounds() const
{
    if (currentIcon == nullptr)
        return {};

    const auto content = getIconContentArea();
    const auto W = (float) getWidth(), H = (float) getHeight();
    // An icon-only button that has text as well gives the icon the button's full height and
    // ignores the height properties.
    const int ih = (iconOnly && getButtonText().isNotEmpty()) ? getHeight() : getIconHeight();

    // Also keeps the division below from dividing by zero.
    if (content.getHeight() <= 0.0f || ih <= 0)
        return {};

    // The width follows the drawing's proportions: content of 24 by 16 at a height of 12 gives 18.
    const int iw = (int) ((float) ih * content.getWidth() / content.getHeight());
    // The default of 36 is JUCE's centred: horizontallyCentred (4) plus verticallyCentred (32). An
    // 18 by 12 icon in a 100 by 30 button then sits at (41, 9).
    const int j = getProperties().getWithDefault ("iconJustification", 36);

    float x = 0.0f, y = 0.0f;
    if ((j & juce::Justification::horizontallyCentred) != 0)
        x = (W - (float) iw) * 0.5f;
    else if ((j & juce::Justification::right) != 0)
        x = W - (float) iw;
    if ((j & juce::Justification::verticallyCentred) != 0)
        y = (H - (float) ih) * 0.5f;
    else if ((j & juce::Justification::bottom) != 0)
        y = H - (float) ih;

    // The offset is added after justification, so the -10 of CallToActionButton moves its
    // right-aligned icon 10 pixels in from the right edge.
    return { x + (float) iconXOffset, y, (float) iw, (float) ih };
}

// Rounded up, so a fraction of a pixel still counts as a whole one.
int ColouredButton::getTextWidth() const { return (int) std::ceil (juce::Font().getStringWidthFloat (getButtonText())); }

//==============================================================================
void ColouredButton::lookAndFeelChanged()
{
    juce::TextButton::lookAndFeelChanged();
    // Colour ids resolve through the look-and-feel, so the colours held by the drawables have to
    // be looked up again.
    updateIcons();
}

void ColouredButton::enablementChanged()
{
    juce::TextButton::enablementChanged();
    buttonStateChanged();
}

void ColouredButton::resized()
{
    if (currentIcon == nullptr)
        return;

    const auto r = getIconBounds();
    // An icon without a usable size keeps its transform, and pinTextToIcon keeps its value.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    const auto c = getIconContentArea();
    if (c.getWidth() > 0.0f && c.getHeight() > 0.0f)
    {
        // Scales about the origin and then shifts the content's corner onto that of r. Content of
        // 10 by 10 at (2, 2), fitted to 20 by 20 at (5, 5), is scaled by 2 and shifted by 5 - 2 *
        // 2 = 1, so its corner lands at 2 * 2 + 1 = 5.
        const auto sx = r.getWidth() / c.getWidth(), sy = r.getHeight() / c.getHeight();
        currentIcon->setTransform (juce::AffineTransform::scale (sx, sy).translated (r.getX() - c.getX() * sx, r.getY() - c.getY() * sy));
    }
    else
    {
        currentIcon->setTransform ({});
    }

    // Rewritten after each placement, so that pinned text follows the icon when the button's size
    // or state changes.
    getProperties().set ("pinTextToIcon", textPinnedToIcon ? rectangleText (r) : juce::String ("0 0 0 0"));
}

void ColouredButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    auto& lf = getLookAndFeel();

    // The icon is not drawn here: it is a child component and paints itself on top of the
    // background and text.
    if (! iconOnly)
        lf.drawButtonBackground (g, *this, juce::Colour (0x00ffffffu), false, shouldDrawButtonAsDown);

    if (getButtonText().isNotEmpty())
        lf.drawButtonText (g, *this, false, shouldDrawButtonAsDown);
}
