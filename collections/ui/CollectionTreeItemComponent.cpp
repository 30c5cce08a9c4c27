#include "collections/ui/CollectionTreeItemComponent.h"

#include "cloud/account/ConnectionTracker.h"
#include "collections/ui/CollectionDnDTarget.h"
#include "collections/ui/CollectionTree.h"
#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "ui/look/ColourIds.h"
#include "ui/look/CollectionTreeItemComponentLookAndFeelMethods.h"
#include "ui/look/IconImage.h"

namespace F = CollectionInfoFields;

namespace
{
enum State
{
    on = 0,
    off = 1,
    hover = 2,
    all = 6
};

void setUpIconButton (ColouredButton& b, const juce::String& path, int height, int offColour, int hoverColour)
{
    b.setIcon (path, true);
    b.setIconHeight (height, all);
    b.setContentColourId (offColour, off);
    b.setContentColourId (hoverColour, hover);
    b.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Width taken from what is left, and the offset that centres a control on a
// slot narrower than the control.
struct Slot
{
    int got, offset;
};

Slot take (int remaining, int size)
{
    const auto got = juce::jmin (juce::jmax (0, remaining), size);
    return { got, (int) std::floor ((double) (got - size) / 2.0) };
}

int centreIn (int bandY, int band, int size) { return bandY + (int) std::floor ((double) (band - size) / 2.0); }
} // namespace

juce::String CollectionTreeItemComponent::iconPathFor (const juce::String& iconName)
{
    if (iconName.isEmpty() || iconName == CollectionIcons::collectionStack)
        return CustomCollectionIcon::stackIconPath;
    if (iconName == CollectionIcons::folderIcon)
        return "icons/Folder_Icon.svg";
    return "icons/custom-collections/" + iconName + ".svg";
}

CollectionTreeItemComponent::CollectionTreeItemComponent (CollectionTreeItem& i)
    : SharedCollectionTreeComponent (i)
    , searchToggle (i)
    , icon (i.isLocal())
    , imageToken (std::make_shared<ImageCallbackData>())
{
    imageToken->row = this;
    unavailable = OfflineMode::isOffline() && ! i.isLocal();

    setHelpEntry ("00001");

    i.opennessBroadcaster.addChangeListener (this);
    i.selectionBroadcaster.addChangeListener (this);
    i.addActionListener (this);

    searchToggle.setClickingTogglesState (true);

    expandArrow.setIcon ("icons/Arrow_Right.svg", true);
    expandArrow.setIcons ("icons/Collections_Down_Arrow_Icon.svg", "icons/Collections_Right_Arrow_Icon.svg", {});
    expandArrow.setIconHeight (12, all);
    expandArrow.setContentColourId (::ColourIds::iconButtonDisabled, all);
    expandArrow.setClickingTogglesState (true);
    expandArrow.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    targetButton.setIcon ("icons/Collection_Target_Icon.svg", true);
    targetButton.setIconHeight (16, all);
    targetButton.setContentColourId (::ColourIds::iconButtonHover, all);
    targetButton.setClickingTogglesState (true);
    targetButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    targetButton.setHelpEntry ("00005");
    targetButton.setTooltip (
        "Targets this collection as a shortcut for adding sounds. When target is selected, use keyboard shortcut 'T' or the target icon or "
        "context menu for sounds in the results list to add the selected sound(s) to this collection.");

    if (! i.isWatchedFolder())
    {
        addButton = std::make_unique<ColouredButton> ("add");
        setUpIconButton (*addButton, "icons/Collection_Add_Icon.svg", 14, ::ColourIds::secondaryText, ::ColourIds::brightText);
        addButton->setHelpEntry ("00006");
    }
    setUpIconButton (moreButton, "icons/Collection_More_Icon.svg", 14, ::ColourIds::secondaryText, ::ColourIds::brightText);
    moreButton.setHelpEntry ("00007");

    for (juce::Button* b : { (juce::Button*) &searchToggle, (juce::Button*) &expandArrow, (juce::Button*) &targetButton, (juce::Button*) addButton.get(),
                             (juce::Button*) &moreButton })
        if (b != nullptr)
        {
            b->addListener (this);
            b->addMouseListener (this, false);
        }

    nameLabel.setFont (juce::Font (18.0f));
    nameLabel.setColour (juce::Label::textWhenEditingColourId, findColour (::ColourIds::textB));
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setBorderSize ({});
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.onEditorHide = [safe = juce::Component::SafePointer<CollectionTreeItemComponent> (this)]
    {
        // The label takes the edited text only after this call returns.
        juce::MessageManager::callAsync (
            [safe]
            {
            if (safe != nullptr)
                safe->commitRename();
        });
    };

    descriptionLabel.setFont (juce::Font (12.0f));
    descriptionLabel.setBorderSize ({});
    descriptionLabel.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (moreButton);
    addAndMakeVisible (icon);
    addAndMakeVisible (searchToggle);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (descriptionLabel);
    addChildComponent (expandArrow);
    addChildComponent (childCount);
    addChildComponent (targetButton);
    addChildComponent (syncIcon);
    addChildComponent (sharedIcon);
    if (addButton != nullptr)
        addAndMakeVisible (*addButton);

    collectionPropertyChanged (F::allProperties);

    const auto n = node.getNumChildren();
    expandArrow.setVisible (n > 0);
    childCount.setVisible (n > 0);
    childCount.setCount (n);

    resized();
    searchToggle.setVisible (isMainTree());
}

CollectionTreeItemComponent::~CollectionTreeItemComponent()
{
    imageToken.reset();
    if (auto* i = item.get())
    {
        i->opennessBroadcaster.dispatchPendingMessages();
        i->selectionBroadcaster.dispatchPendingMessages();
        i->opennessBroadcaster.removeChangeListener (this);
        i->selectionBroadcaster.removeChangeListener (this);
        i->removeActionListener (this);
    }
}

bool CollectionTreeItemComponent::isMainTree() const { return tree == nullptr || tree->isMainTree; }

int CollectionTreeItemComponent::getTextWidth (const juce::Label& label) const
{
    return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText()));
}

//==============================================================================
void CollectionTreeItemComponent::collectionPropertyChanged (const juce::Identifier& property)
{
    const auto everything = property == F::allProperties;

    if (everything || property == F::name)
        nameLabel.setText (node.getProperty (F::name).toString(), juce::dontSendNotification);

    if (everything || property == F::description)
        descriptionLabel.setText (node.getProperty (F::description).toString().removeCharacters ("\r\n"), juce::dontSendNotification);

    if (everything || property == F::imageUrl || property == F::iconUrl)
        updateImageFromNode();

    if (everything || property == F::icon)
        updateIconFromNode();

    if (everything || property == F::iconColor)
    {
        const auto text = node.getProperty (F::iconColor, F::defaultIconColor).toString();
        icon.setColour (juce::Colour ((juce::uint32) text.getHexValue64()));
    }

    if (everything || property == F::searched)
    {
        searchToggle.setToggleState (item != nullptr ? item->isSearched() : false, juce::dontSendNotification);
        repaint();
    }

    if (everything || property == F::targeted)
        updateControls();

    if (everything || property == F::syncState)
    {
        syncIcon.setState (getSyncStateGroup());
        updateControls();
    }

    if (everything || property == F::isShared)
        sharedIcon.setVisible ((bool) node.getProperty (F::isShared, false));

    if (everything || property == F::id)
        syncIcon.setVisible (item != nullptr && item->isLocalInMySection());

    if (everything)
        expandArrow.setToggleState (item != nullptr && item->isExpanded(), juce::dontSendNotification);
}

void CollectionTreeItemComponent::updateImageFromNode()
{
    const auto iconName = node.getProperty (F::icon).toString();
    if (iconName.isNotEmpty() && iconName != CollectionIcons::collectionStack)
        return;

    const auto iconUrl = node.getProperty (F::iconUrl).toString();
    const auto address = iconUrl.isNotEmpty() ? iconUrl : node.getProperty (F::imageUrl).toString();
    if (address.isEmpty() || address == icon.getImageAddress() || tree == nullptr)
        return;

    std::weak_ptr<ImageCallbackData> token = imageToken;
    tree->fetchImage (address,
                      [token, address] (const juce::Image& image)
                      {
        auto data = token.lock();
        if (data == nullptr || data->row == nullptr || ! image.isValid())
            return;
        auto& target = data->row->icon;
        const auto w = juce::jmax (1, target.getWidth() * 2), h = juce::jmax (1, target.getHeight() * 2);
        target.setImage (image.rescaled (w, h), address);
    });
}

void CollectionTreeItemComponent::updateIconFromNode()
{
    const auto path = iconPathFor (node.getProperty (F::icon).toString());
    if (CollectionInfo (node).getIcon().isNotEmpty() && IconImage::resolveImageFile (path).existsAsFile())
        icon.setIcon (path);
    else if (! icon.isShowingImage())
        icon.setIcon (CustomCollectionIcon::stackIconPath);
}

void CollectionTreeItemComponent::collectionChildrenChanged()
{
    const auto n = node.getNumChildren();
    expandArrow.setVisible (n > 0);
    childCount.setVisible (n > 0);
    childCount.setCount (n);
    resized();
}

void CollectionTreeItemComponent::updateControls()
{
    auto* i = item.get();
    if (i == nullptr || ! i->isLocal())
    {
        unavailable = i != nullptr && OfflineMode::isOffline();
        const auto alpha = unavailable ? 0.5f : 1.0f;
        icon.setAlpha (alpha);
        expandArrow.setAlpha (alpha);
    }
    else
    {
        unavailable = false;
    }

    nameLabel.setColourId (unavailable ? ::ColourIds::dimText : ::ColourIds::textB);
    nameLabel.setFont (nameLabel.getFont().withStyle (juce::Font::plain));

    if (isMainTree() && ! nameLabel.isBeingEdited())
    {
        const auto access = i != nullptr ? i->getAccess() : 0;
        if (addButton != nullptr)
            addButton->setVisible (i == nullptr ? hovered : hovered && access > 1);
        moreButton.setVisible (hovered);
        const auto targeted = isTargeted();
        targetButton.setVisible ((hovered || targeted) && access > 1);
        targetButton.setToggleState (targeted, juce::dontSendNotification);
        targetButton.setContentColourId (targeted ? ::ColourIds::selectedItem : ::ColourIds::iconButtonHover, all);
        syncIcon.setVisible (i != nullptr && i->isLocalInMySection());
        sharedIcon.setVisible (i != nullptr && i->isShared());
    }

    repaint();
    resized();
}

//==============================================================================
void CollectionTreeItemComponent::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<CollectionTreeItemComponentLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawTreeItemBackground (g, *this, 4);
}

void CollectionTreeItemComponent::resized()
{
    auto* i = item.get();
    if (i == nullptr || i->getDepth() < 2 || getLocalBounds().isEmpty())
        return;

    const auto mainTree = isMainTree();
    const auto bandTop = 1;
    const auto h = getHeight() - 1;
    int x = 0, right = getWidth();

    const auto placeLeft = [&] (juce::Component& c, int size)
    {
        const auto s = take (right - x, size);
        c.setBounds (x + s.offset, centreIn (bandTop, h, size), size, size);
        x += s.got;
    };
    const auto gapLeft = [&] (int n) { x += juce::jmin (juce::jmax (0, right - x), n); };
    const auto gapRight = [&] (int n) { right -= juce::jmin (juce::jmax (0, right - x), n); };
    const auto placeRight = [&] (juce::Component& c, int size)
    {
        const auto s = take (right - x, size);
        right -= s.got;
        c.setBounds (right + s.offset, centreIn (bandTop, h, size), size, size);
    };

    if (mainTree)
    {
        gapLeft (3);
        placeLeft (searchToggle, 18);
    }
    gapLeft ((i->getDepth() - 2) * 22);
    gapLeft (6);
    placeLeft (expandArrow, 12);
    gapLeft (10);
    placeLeft (icon, 20);
    gapLeft (8);
    const auto textStart = x;

    gapRight (3);
    if (mainTree)
    {
        if (moreButton.isVisible())
        {
            gapRight (8);
            placeRight (moreButton, 16);
            gapRight (8);
        }
        if (addButton != nullptr && addButton->isVisible())
        {
            placeRight (*addButton, 16);
            gapRight (8);
        }
    }
    const auto textSpan = juce::jmax (0, right - textStart);

    auto bandY = bandTop, band = h;
    if (descriptionLabel.isVisible() && descriptionLabel.getText().isNotEmpty())
    {
        const auto half = h / 2;
        const auto upper = h - half;
        const auto inset = juce::jmin (half, 4);
        descriptionLabel.setBounds (textStart, bandTop + upper + inset, textSpan, juce::jmin (half - inset, 12));
        const auto cut = juce::jmin (upper, 8);
        bandY = bandTop + cut;
        band = upper - cut;
    }
    else
    {
        descriptionLabel.setBounds (textStart, bandTop, 0, 0);
    }

    if (nameLabel.isBeingEdited())
    {
        nameLabel.setBounds (textStart, centreIn (bandY, band, 18), juce::jmax (0, textSpan - 11), 18);
        return;
    }

    auto after = 8;
    if (sharedIcon.isVisible())
        after += 14 + 8;
    if (childCount.isVisible())
        after += childCount.getPreferredWidth() + 8;
    if (targetButton.isVisible())
        after += 16;
    if (syncIcon.isVisible())
        after += 28;

    const auto nameWidth = juce::jmax (0, juce::jmin (getTextWidth (nameLabel), textSpan - after));
    nameLabel.setBounds (textStart, centreIn (bandY, band, 18), nameWidth, 18);

    x = textStart + nameWidth;
    gapLeft (8);
    const auto placeAfter = [&] (juce::Component& c, int w, int hgt, bool fullBand)
    {
        const auto s = take (right - x, w);
        c.setBounds (x + s.offset, fullBand ? bandY : centreIn (bandY, band, hgt), w, fullBand ? band : hgt);
        x += s.got;
        gapLeft (8);
    };
    if (syncIcon.isVisible())
        placeAfter (syncIcon, 20, 20, false);
    if (sharedIcon.isVisible())
        placeAfter (sharedIcon, 14, 14, false);
    if (childCount.isVisible())
        placeAfter (childCount, childCount.getPreferredWidth(), band, true);
    if (targetButton.isVisible())
        placeAfter (targetButton, 16, 16, false);
}

//==============================================================================
void CollectionTreeItemComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (tree != nullptr)
            tree->onContextMenu (item.get());
        return;
    }
    if (e.eventComponent == &searchToggle)
        return;

    const auto local = e.getEventRelativeTo (this);
    if (isMainTree() && local.x <= 22)
    {
        searchToggle.setToggleState (! searchToggle.getToggleState(), juce::dontSendNotification);
        buttonClicked (&searchToggle);
        return;
    }

    if (e.eventComponent == this || e.eventComponent == &nameLabel || e.eventComponent == &descriptionLabel)
    {
        if (tree != nullptr)
        {
            if (auto* target = tree->getDropTarget())
                target->stopModifierTracking();
            tree->onItemPressed (item.get());
        }
    }
}

void CollectionTreeItemComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! isMainTree())
        return;
    auto* c = e.eventComponent;
    if (c == &searchToggle || c == &expandArrow || c == &moreButton || c == &targetButton)
        return;
    if (e.getEventRelativeTo (this).x <= 22 || nameLabel.isBeingEdited() || e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown()
        || e.getNumberOfClicks() != 1 || ! isEnabled())
        return;

    if (tree != nullptr)
    {
        if (auto* target = tree->getDropTarget())
            target->stopModifierTracking();
        tree->onItemClicked (item.get(), e.mods);
    }
}

void CollectionTreeItemComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (item != nullptr && item->canRename())
        startRename();
}

void CollectionTreeItemComponent::buttonClicked (juce::Button* b)
{
    if (b == &searchToggle)
        notifySearchToggled (searchToggle.getToggleState());
    else if (b == &expandArrow)
        notifyExpandToggled (expandArrow.getToggleState());
    else if (b == &targetButton)
        notifyTargetRequested (targetButton.getToggleState());
    else if (b == addButton.get())
    {
        if (item != nullptr)
            item->requestAddChild();
    }
    else if (b == &moreButton)
    {
        if (tree != nullptr)
            tree->onShowSettings (this, getScreenBounds());
    }
}

void CollectionTreeItemComponent::actionListenerCallback (const juce::String& message)
{
    if (message == CollectionTreeItem::editTitleMessage)
        startRename();
}

void CollectionTreeItemComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* i = item.get();
    if (i == nullptr)
        return;
    if (source == &i->opennessBroadcaster)
        expandArrow.setToggleState (i->isExpanded(), juce::dontSendNotification);
    else if (source == &i->selectionBroadcaster)
        searchToggle.setRowSelected (i->isSelected());
}

//==============================================================================
void CollectionTreeItemComponent::hideControls()
{
    if (addButton != nullptr)
        addButton->setVisible (false);
    moreButton.setVisible (false);
    targetButton.setVisible (false);
    syncIcon.setVisible (false);
    sharedIcon.setVisible (false);
}

void CollectionTreeItemComponent::startRename()
{
    if (item == nullptr || item->isWatchedFolder())
        return;

    childCount.setVisible (false);
    hideControls();
    nameLabel.setInterceptsMouseClicks (true, true);
    nameLabel.setColour (juce::TextEditor::textColourId, juce::Colour (0xff808080));
    nameLabel.showEditor();
    resized();
    repaint();
}

void CollectionTreeItemComponent::commitRename()
{
    nameLabel.setInterceptsMouseClicks (false, false);
    notifyRenameRequested (nameLabel.getText());
    nameLabel.setColourId (unavailable ? ::ColourIds::dimText : ::ColourIds::textB);
    collectionChildrenChanged();
    updateControls();
}
