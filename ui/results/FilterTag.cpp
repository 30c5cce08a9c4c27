/*
 * Builds a row of value segments joined by connector words, and reports through callbacks when a
 * segment or the whole tag is closed. The constructor creates all children and measures their
 * texts; getIdealWidth and resized then both work from those stored widths. Their fixed gaps must
 * agree, or the children will not fit the width the tag asks for. Closing removes nothing here:
 * the tag only tells its listener, which has to act on it.
 */
#include "ui/results/FilterTag.h"

#include "ui/look/ColourIds.h"
#include "ui/results/FilterTagKind.h"

#include <cmath>

namespace
{
const juce::Font tagFont() { return juce::Font (14.0f); }

// Rounds up so that a fractional text width is not cut off; an empty text takes the given fallback
// width.
int measured (const juce::String& text, int whenEmpty) { return text.isEmpty() ? whenEmpty : (int) std::ceil (tagFont().getStringWidthFloat (text)); }
} // namespace

juce::String FilterTag::matchTypeName (int matchType)
{
    switch (matchType)
    {
        case 1:
            return "EQUALS";
        case 2:
            return "STARTSWITH";
        case 3:
            return "ENDSWITH";
        default:
            return "CONTAINS";
    }
}

FilterTag::FilterTag (int tagKind, const juce::StringArray& tagValues, const juce::String& id, const std::vector<Operator>& tagOperators)
    : label ("NOT", ::ColourIds::filterTagLabelText)
    , kind (tagKind)
    , values (tagValues)
    , operators (tagOperators)
{
    setHelpEntry ("01003");
    ids.add (id);

    juce::String labelText;
    // Only the first operator feeds this label; later match types appear in the connectors. For
    // example (1, 2) reads "NOT STARTSWITH", (0, 1) reads "EQUALS", and (0, 0) gives no text,
    // which hides the label.
    if (kind == TermGroup && ! operators.empty())
    {
        const auto [flag, matchType] = operators.front();
        const juce::String operatorWord = flag == 1 ? "NOT" : "";
        const juce::String matchWord = matchType == 0 ? juce::String() : matchTypeName (matchType);
        labelText = operatorWord + (operatorWord.isNotEmpty() && matchWord.isNotEmpty() ? " " : "") + matchWord;
    }
    label.setText (labelText, juce::dontSendNotification);
    label.setFont (tagFont());
    label.setBorderSize (juce::BorderSize<int> (0));
    addChildComponent (label);
    label.setVisible (labelText.isNotEmpty());
    labelWidth = measured (labelText, 24);

    for (int i = 0; i < values.size(); ++i)
    {
        // The close callback captures this copy, because it runs long after the loop has ended.
        const auto value = values[i];
        auto* segment = segments.add (new FilterTagSegment (value, kind,
                                                            [this, value]
                                                            {
            // Closing one of several values names the tag by its first id together with the value;
            // closing the only value closes the whole tag.
            if (values.size() >= 2)
                onSegmentClose (getFirstId(), value);
            else
                onClose (this);
        }));
        addAndMakeVisible (segment);

        if (i < values.size() - 1)
        {
            juce::String connector ("OR");
            // A connector describes the value after it, so it uses that value's operator. The list
            // may be shorter than the values, in which case plain "OR" is used; a match type of 1
            // gives "OR EQUALS".
            const auto next = (size_t) (i + 1);
            if (next < operators.size() && operators[next].second != 0)
                connector << " " << matchTypeName (operators[next].second);

            auto* c = connectors.add (new ColouredLabel (connector, ::ColourIds::filterTagLabelText));
            c->setFont (tagFont());
            c->setBorderSize (juce::BorderSize<int> (0));
            addAndMakeVisible (c);
            connectorWidths.add (measured (connector, 16));
        }
    }

    closeButton.setIcon ("icons/Close_Filter_Tag_Icon.svg", true);
    closeButton.setContentColourId (::ColourIds::filterTagButtonContent, ColouredButton::All);
    closeButton.addListener (this);
    addChildComponent (closeButton);
    closeButton.setVisible (! connectors.isEmpty());
}

FilterTag::~FilterTag() { closeButton.removeListener (this); }

void FilterTag::setMultipleCollectionsLabel()
{
    if (auto* first = segments.getFirst())
        first->setText ("Multiple Collections");
}

void FilterTag::addCollectionFilterId (const juce::String& id)
{
    // Other kinds of tag, and tags without exactly one segment, are left unchanged. Added ids go
    // to the end, so getFirstId keeps returning the id the tag was built with.
    if (kind != CollectionFilters || segments.size() != 1)
        return;
    setMultipleCollectionsLabel();
    ids.add (id);
}

int FilterTag::getIdealWidth() const
{
    // The 18 px are the 12 before and 6 after the label in resized. Likewise a connector has 3 px
    // on each side, and the 26 px at the end hold the 16 px close button, its 5 px right margin
    // and 5 px before it.
    auto width = label.isVisible() ? labelWidth + 18 : 0;
    for (auto* s : segments)
        width += s->getIdealWidth();
    for (auto w : connectorWidths)
        width += w + 6;
    if (! connectors.isEmpty())
        width += 26;
    return width;
}

void FilterTag::buttonClicked (juce::Button* clicked)
{
    if (clicked == &closeButton && onClose)
        onClose (this);
}

void FilterTag::paint (juce::Graphics& g)
{
    // A tag with one segment and no operator label draws no bubble of its own.
    if (connectors.isEmpty() && ! label.isVisible())
        return;
    // An alpha of 0x26 is 38 of 255, about 15 percent.
    g.setColour (findColour (::ColourIds::selectedText).withAlpha ((juce::uint8) 0x26));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() / 2.0f);
}

void FilterTag::resized()
{
    auto area = getLocalBounds();
    const auto take = [&area] (int amount) { return area.removeFromLeft (juce::jmax (0, amount)); };

    if (label.isVisible())
    {
        take (12);
        label.setBounds (take (labelWidth));
        label.setJustificationType (juce::Justification::centred);
        take (6);
    }

    for (int i = 0; i < segments.size(); ++i)
    {
        segments[i]->setBounds (take (segments[i]->getIdealWidth()));
        // There is one connector fewer than there are segments, and OwnedArray returns null for an
        // index past its end, so the last segment gets none.
        if (auto* c = connectors[i])
        {
            take (3);
            c->setBounds (take (connectorWidths[i]));
            take (3);
        }
    }

    if (closeButton.isVisible())
    {
        // The button is placed from the right edge, so it stays there even when the tag is wider
        // than its ideal width.
        area.removeFromRight (5);
        auto buttonArea = area.removeFromRight (16);
        closeButton.setBounds (buttonArea.withSizeKeepingCentre (buttonArea.getWidth(), juce::jmin (16, getHeight())));
    }
}
