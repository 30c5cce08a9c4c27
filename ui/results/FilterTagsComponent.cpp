/*
 * Builds a sideways scrolling row of tags from a search query and reports closings through
 * callbacks. updateFromQuery replaces the tags, wires their close handlers to this object,
 * announces the change and lays the row out. Closing a whole tag passes the tag itself to
 * onTagClosed, while closing a segment passes a group id and a value. The query is not altered
 * here.
 */
#include "ui/results/FilterTagsComponent.h"

#include "ui/results/FilterTagKind.h"

FilterTagsComponent::FilterTagsComponent()
{
    setHelpEntry ("01003");
    viewport.setViewedComponent (&content, false);
    // Both bars stay hidden, but the last argument still allows scrolling sideways without one.
    viewport.setScrollBarsShown (false, false, false, true);
    addAndMakeVisible (viewport);
}

FilterTagsComponent::~FilterTagsComponent() { tags.clear(); }

void FilterTagsComponent::updateFromQuery (SearchQuery query)
{
    tags.clear();
    const std::vector<FilterTag::Operator> single { { 1, 0 } };

    FilterTag* collectionTag = nullptr;
    for (const auto& filter : query.filters)
    {
        if (filter.kind != SearchFilter::Kind::collections)
        {
            tags.add (new FilterTag (Filter, { filter.label }, filter.id, single));
        }
        else if (collectionTag == nullptr)
        {
            collectionTag = tags.add (new FilterTag (CollectionFilters, { filter.label }, filter.id, single));
            if (filter.values.size() > 1)
                collectionTag->setMultipleCollectionsLabel();
        }
        else
        {
            // Later collection filters add their id to the first one's tag, so three of them give
            // one tag.
            collectionTag->addCollectionFilterId (filter.id);
        }
    }

    for (const auto& group : query.groups)
    {
        juce::StringArray texts;
        std::vector<FilterTag::Operator> operators;
        for (const auto& alternative : group.alternatives)
        {
            texts.add (alternative.text);
            operators.emplace_back ((int) alternative.flag, (int) alternative.matchType);
        }
        tags.add (new FilterTag (TermGroup, texts, group.id, operators));
    }

    if (query.sort.field.isNotEmpty())
    {
        const auto cut = query.sort.field.indexOf ("_normalized");
        // The suffix is cut for display: "name_normalized" shows as "name", and a field without it
        // (cut is -1) stays whole.
        tags.add (new FilterTag (Sort, { cut < 0 ? query.sort.field : query.sort.field.substring (0, cut) }, query.sort.id, single));
    }

    for (auto* tag : tags)
    {
        tag->onClose = [this] (FilterTag* t) { removeTag (t); };
        tag->onSegmentClose = [this] (const juce::String& groupId, const juce::String& value)
        {
            onSegmentClosed (groupId, value);
            resized();
            repaint();
        };
        content.addAndMakeVisible (tag);
    }

    onTagsChanged();
    resized();
    repaint();
}

void FilterTagsComponent::removeTag (FilterTag* tag)
{
    // A tag no longer in the row is ignored; otherwise a second shared pointer would own the same
    // object.
    const auto index = tags.indexOf (tag);
    if (index < 0)
        return;

    // Removed without deletion, because the shared pointer below takes over ownership.
    tags.removeObject (tag, false);
    content.removeChildComponent (tag);
    onTagClosed (std::shared_ptr<FilterTag> (tag));
    resized();
    repaint();
}

void FilterTagsComponent::resized()
{
    viewport.setBounds (0, 0, getWidth(), juce::jmin (getHeight(), 24));

    // Tags 50 and 60 wide land at 16 and 70, and the content becomes 134 wide.
    int x = 16;
    for (auto* tag : tags)
    {
        const auto w = tag->getIdealWidth();
        tag->setBounds (x, 0, w, 24);
        x += w + 4;
    }
    content.setBounds (0, 0, x, 24);
}
