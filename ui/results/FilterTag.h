#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/SettableHelpInfoClient.h"
#include "ui/results/FilterTagSegment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

// One bubble of the filter-tag row: one segment per value, "OR" connectors
// between them, for a term group an operator label ("NOT", "EQUALS", ...)
// and, with two or more values, a close button for the whole tag.
class FilterTag : public juce::Component, public juce::Button::Listener, public SettableHelpInfoClient
{
public:
    // (flag, matchType) in the numbers of SearchTerm.
    using Operator = std::pair<int, int>;

    FilterTag (int kind, const juce::StringArray& values, const juce::String& id, const std::vector<Operator>& operators);
    ~FilterTag() override;

    juce::StringArray getIds() const { return ids; }
    juce::String getFirstId() const { return ids.isEmpty() ? juce::String() : ids[0]; }

    // The first segment reads "Multiple Collections" (no notification).
    void setMultipleCollectionsLabel();
    // A collections tag with one segment only: "Multiple Collections", and
    // the id joins the tag's ids.
    void addCollectionFilterId (const juce::String& id);

    int getIdealWidth() const;

    // "CONTAINS", "EQUALS", "STARTSWITH", "ENDSWITH" for 0 to 3, else "CONTAINS".
    static juce::String matchTypeName (int matchType);

    void buttonClicked (juce::Button* clicked) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (FilterTag*)> onClose = [] (FilterTag*) {};
    std::function<void (const juce::String&, const juce::String&)> onSegmentClose = [] (const juce::String&, const juce::String&) {};

    ColouredButton closeButton;
    ColouredLabel label;
    int labelWidth = 24;
    juce::Array<int> connectorWidths;
    juce::OwnedArray<ColouredLabel> connectors;
    const int kind;
    juce::StringArray ids;
    juce::StringArray values;
    std::vector<Operator> operators;
    juce::OwnedArray<FilterTagSegment> segments;

private:
    JUCE_DECLARE_NON_COPYABLE (FilterTag)
};
