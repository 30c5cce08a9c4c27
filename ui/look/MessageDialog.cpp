/*
 * Builds, lays out and runs a message box whose parts exist only when they are asked for.
 * setOptions empties the dialog through reset, creates one of two presenters, and passes the
 * filled-in fields of the record to the setters; show then gives the dialog its size and hands it
 * to that presenter, so setOptions has to come first. A click arrives in buttonClicked, which runs
 * the stored callback and then dismiss, which ends with the on-dismiss callback. Callbacks may
 * reset, rebuild or delete the dialog, so the code after them relies on copies and on resetCount.
 * Positions are worked out in resized alone, from whichever part pointers are not null.
 */
#include "ui/look/MessageDialog.h"

#include "ui/look/AttributedTextComponent.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ClippedImageComponent.h"
#include "ui/look/ColourIds.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/Fonts.h"
#include "ui/look/LoadingBar.h"
#include "ui/look/ModalPresenter.h"
#include "ui/look/MultilineLabel.h"
#include "ui/look/PseudoModalPresenter.h"

#include <cmath>

namespace
{
// Line cap for measuring a multi-line title in resized. It has to exceed the line count of a real
// title, or the measured height would come out too small.
constexpr int unlimitedTitleLines = 10000;
} // namespace

//==============================================================================
MessageDialog::Options MessageDialog::Options::withTitle (const juce::String& text, bool multiline)
{
    title = text;
    titleMultiline = multiline;
    // Returned by value, so a chain of these calls copies the record at each step. Called on a
    // named record, the method changes that record too, but later links of the chain change only
    // the copies.
    return *this;
}

MessageDialog::Options MessageDialog::Options::withMessage (const juce::String& text)
{
    message = text;
    return *this;
}

MessageDialog::Options MessageDialog::Options::withPrimaryButton (const juce::String& text, std::function<void()> callback, int contentColourId)
{
    primaryButtonText = text;
    // An empty callback is allowed: setPrimaryButton swaps it for a no-op.
    onPrimary = std::move (callback);
    primaryContentColourId = contentColourId;
    return *this;
}

MessageDialog::Options MessageDialog::Options::withSecondaryButton (const juce::String& text, std::function<void()> callback)
{
    secondaryButtonText = text;
    onSecondary = std::move (callback);
    return *this;
}

MessageDialog::Options MessageDialog::Options::withOnDismiss (std::function<void()> callback)
{
    onDismiss = std::move (callback);
    return *this;
}

//==============================================================================
MessageDialog::MessageDialog()
{
    // The close button is a plain member that is only configured here. It becomes a child, and so
    // visible, when setOptions finds showCloseButton set.
    closeButton.setIcon ("icons/Window_Close_Icon.svg", true);
    closeButton.getProperties().set ("iconHeight", 13);
    closeButton.setWantsKeyboardFocus (false);
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    closeButton.addListener (this);
}

MessageDialog::~MessageDialog()
{
    closeButton.removeListener (this);

    // Detached from the parent first, so that the parent holds no pointer to a half-destroyed
    // dialog while the presenter is taken down.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    if (modalPresenter != nullptr)
        modalPresenter->dismiss();
    if (pseudoModalPresenter != nullptr)
    {
        // Replaced before dismissNow, so that the overlay's dismissal can't call back into a
        // dialog that is being destroyed.
        pseudoModalPresenter->onDismissed = [] {};
        pseudoModalPresenter->dismissNow();
    }

    removeAllChildren();
}

//==============================================================================
void MessageDialog::setOptions (const Options& o)
{
    // Starting from empty means no part of the previous message survives, and the raised
    // resetCount tells a running buttonClicked that the dialog now belongs to another message.
    reset();

    if (o.presentation == Presentation::modalWindow)
    {
        modalPresenter = std::make_unique<ModalPresenter>();
    }
    else
    {
        pseudoModalPresenter = std::make_unique<PseudoModalPresenter>();
        if (o.presentation == Presentation::pseudoModalFixed)
            pseudoModalPresenter->setDismissOnOutsideClick (false);
    }

    if (o.title.isNotEmpty())
    {
        if (o.titleMultiline)
            setMultilineTitle (o.title);
        else
            setTitle (o.title);
    }

    if (o.attributedMessage.getText().isNotEmpty())
    {
        setAttributedMessage (o.attributedMessage);
    }
    else if (o.message.isNotEmpty())
    {
        // A plain message goes through the same component as an attributed one. Its colour is
        // looked up now and stored in the text, so a later change of look and feel does not
        // recolour it.
        juce::AttributedString text;
        text.append (o.message, juce::Font (14.0f), findColour (ColourIds::textC));
        setAttributedMessage (text);
    }

    if (o.primaryButtonText.isNotEmpty())
        setPrimaryButton (o.primaryButtonText, o.onPrimary, o.primaryContentColourId);

    if (o.secondaryButtonText.isNotEmpty())
        setSecondaryButton (o.secondaryButtonText, o.onSecondary);

    if (o.loadingText.isNotEmpty())
        showLoadingBar (o.loadingText);

    // The loading and progress texts share one label. If both are given, the progress text is set
    // last and is the one shown.
    if (o.progressText.isNotEmpty())
    {
        if (progressBar == nullptr)
        {
            // The bar keeps a reference to the progress field and polls it, so writing the field
            // is enough to move the bar. The field must therefore outlive the bar.
            progressBar = std::make_unique<juce::ProgressBar> (progress);
            addAndMakeVisible (*progressBar);
        }
        setLoadingText (o.progressText);
    }

    if (o.checkboxText.isNotEmpty() && checkbox == nullptr)
        showCheckbox (o.checkboxText);

    // reset removed the button as a child, so it has to be added again for each message.
    if (o.showCloseButton)
        addAndMakeVisible (closeButton);

    onDismiss = o.onDismiss ? o.onDismiss : [] {};

    if (o.content != nullptr)
    {
        // Only the pointer is kept. The caller must keep the component alive until reset clears
        // it, because resized calls through it.
        content = o.content;
        addAndMakeVisible (content);
    }

    if (o.image.image.isValid())
        setImage (o.image);

    // Colours that are not given stay empty after the reset, and paint then falls back to the look
    // and feel.
    if (o.backgroundColour.has_value())
        backgroundColour = o.backgroundColour;
    if (o.outlineColour.has_value())
        outlineColour = o.outlineColour;
}

void MessageDialog::show (int width, int height)
{
    primaryChosen = false;
    cancelled = false;
    setBounds (getX(), getY(), width, height);

    if (modalPresenter != nullptr)
        modalPresenter->present (this, width, height);
    else if (pseudoModalPresenter != nullptr)
        pseudoModalPresenter->showCentred (this, width, height);

    // Done after presenting, because JUCE gives keyboard focus only to a component that is
    // showing.
    grabKeyboardFocus();
    // setBounds calls resized only when the size changes. Without this call, parts added since the
    // last layout would stay unplaced when the same size is used again.
    resized();

    if (loadingBar != nullptr)
        loadingBar->start();
}

void MessageDialog::stopLoadingBar()
{
    if (loadingBar != nullptr)
        loadingBar->stop();
}

void MessageDialog::callOnDismiss()
{
    // A copy: the callback may reset or rebuild this dialog.
    auto callback = onDismiss;
    if (callback)
        callback();
}

// The parts and the presenter object are kept, so the checkbox can still be read afterwards. The
// callback comes last because it may rebuild or delete the dialog, and no member is touched after
// it.
void MessageDialog::dismiss()
{
    // Everything here may already be gone when a button's callback reset the dialog.
    stopLoadingBar();

    if (modalPresenter != nullptr)
        modalPresenter->hide();
    else if (pseudoModalPresenter != nullptr)
        pseudoModalPresenter->dismiss();

    callOnDismiss();
}

void MessageDialog::close()
{
    stopLoadingBar();

    // The two presenters name their steps differently: the modal one's dismiss pairs with the
    // overlay's dismissNow here, while its hide pairs with the overlay's dismiss in the method
    // above.
    if (modalPresenter != nullptr)
        modalPresenter->dismiss();
    else if (pseudoModalPresenter != nullptr)
        pseudoModalPresenter->dismissNow();

    callOnDismiss();
}

void MessageDialog::reset()
{
    // buttonClicked compares this count before and after a callback, so every reset has to raise
    // it.
    ++resetCount;
    // Detaches the caller's content as well, which is not owned and so is only forgotten below,
    // not deleted.
    removeAllChildren();

    if (modalPresenter != nullptr)
    {
        modalPresenter->dismiss();
        modalPresenter.reset();
    }
    if (pseudoModalPresenter != nullptr)
    {
        // An overlay that was never put on screen has nothing to take down and is simply deleted.
        if (pseudoModalPresenter->getParentComponent() != nullptr || pseudoModalPresenter->isDismissed())
            pseudoModalPresenter->dismissNow();
        pseudoModalPresenter.reset();
    }

    titleLabel.reset();
    multilineTitleLabel.reset();
    messageComponent.reset();
    loadingLabel.reset();
    detailLabel.reset();
    progressBar.reset();
    loadingBar.reset();
    primaryButton.reset();
    secondaryButton.reset();
    checkbox.reset();
    imageComponent.reset();

    primaryChosen = false;
    cancelled = false;
    progress = 0.0;
    content = nullptr;
    imageInfo = ImageInfo();
    backgroundColour.reset();
    outlineColour.reset();
    // No-ops rather than empty functions, so that the stored callbacks can be called at any time.
    onPrimary = [] {};
    onSecondary = [] {};
    onDismiss = [] {};
}

//==============================================================================
void MessageDialog::setTitle (const juce::String& text)
{
    // The label is created once and reused, so a repeated call only changes the text. No layout is
    // run here: a label added after show gets its place at the next resized.
    if (titleLabel == nullptr)
    {
        titleLabel = std::make_unique<ColouredLabel> (juce::String(), ColourIds::textA);
        titleLabel->setFont (juce::Font (22.0f));
        titleLabel->setBorderSize (juce::BorderSize<int> (0));
    }
    titleLabel->setText (text, juce::dontSendNotification);
    addAndMakeVisible (*titleLabel);
}

void MessageDialog::setMultilineTitle (const juce::String& text)
{
    if (multilineTitleLabel == nullptr)
    {
        multilineTitleLabel = std::make_unique<MultilineLabel>();
        juce::Font font (20.0f);
        // Without a Fonts instance the default typeface is used at the same height.
        if (auto* fonts = Fonts::getInstance())
            font = fonts->getMediumTypeface().withHeight (20.0f);
        multilineTitleLabel->setFont (font);
        multilineTitleLabel->setOverrideColour (ColourIds::brightText);
    }
    multilineTitleLabel->setText (text);
    addAndMakeVisible (*multilineTitleLabel);
}

void MessageDialog::setAttributedMessage (const juce::AttributedString& text)
{
    // The caller's text is const, so the line spacing is set on a copy.
    auto copy = text;
    copy.setLineSpacing (3.0f);

    if (messageComponent == nullptr)
        messageComponent = std::make_unique<AttributedTextComponent>();
    messageComponent->setText (copy);
    addAndMakeVisible (*messageComponent);
}

void MessageDialog::setPrimaryButton (const juce::String& text, std::function<void()> callback, int contentColourId)
{
    // Listener and type are set up only at creation. Registering on a later call is not needed,
    // and such a call just replaces text, callback and colours.
    if (primaryButton == nullptr)
    {
        primaryButton = std::make_unique<ColouredButton>();
        primaryButton->setButtonType ("MessageDialog");
        // A click must not flip the toggle state, because that state selects the button's colours:
        // off here, on for the secondary button.
        primaryButton->setClickingTogglesState (false);
        primaryButton->addListener (this);
    }
    primaryButton->setButtonText (text);
    onPrimary = callback ? std::move (callback) : [] {};

    primaryButton->setToggleState (false, juce::dontSendNotification);
    primaryButton->setBackgroundColourId (ColourIds::dialogButtonBackground, ColouredButton::All);
    primaryButton->setContentColourId (contentColourId != 0 ? contentColourId : (int) ColourIds::textC, ColouredButton::All);
    // Lower numbers come first in JUCE's focus order, so the keyboard reaches the secondary button
    // (1) before this one.
    primaryButton->setExplicitFocusOrder (2);
    addAndMakeVisible (*primaryButton);
}

void MessageDialog::setSecondaryButton (const juce::String& text, std::function<void()> callback)
{
    if (secondaryButton == nullptr)
    {
        secondaryButton = std::make_unique<ColouredButton>();
        secondaryButton->setButtonType ("MessageDialog");
        secondaryButton->setClickingTogglesState (false);
        secondaryButton->addListener (this);
    }
    secondaryButton->setButtonText (text);
    onSecondary = callback ? std::move (callback) : [] {};

    // On, so that it shows the button's on-state colours.
    secondaryButton->setToggleState (true, juce::dontSendNotification);
    secondaryButton->setExplicitFocusOrder (1);
    addAndMakeVisible (*secondaryButton);
}

void MessageDialog::showLoadingBar (const juce::String& text)
{
    // A new bar stands still until show or setProgress starts it. Later calls only change the
    // text.
    if (loadingBar == nullptr)
    {
        loadingBar = std::make_unique<LoadingBar>();
        addAndMakeVisible (*loadingBar);
    }
    setLoadingText (text);
}

void MessageDialog::showProgressBar (const juce::String& text)
{
    if (progressBar == nullptr)
    {
        progressBar = std::make_unique<juce::ProgressBar> (progress);
        addAndMakeVisible (*progressBar);
    }
    setLoadingText (text);
}

void MessageDialog::setLoadingText (const juce::String& text)
{
    // Both labels are created together, so resized may use detailLabel after testing loadingLabel
    // alone.
    if (loadingLabel == nullptr)
    {
        loadingLabel = std::make_unique<ColouredLabel> (juce::String(), ColourIds::dimText);
        // With no border, the exact text width that resized measures is enough to show the whole
        // text.
        loadingLabel->setBorderSize (juce::BorderSize<int> (0));
        addAndMakeVisible (*loadingLabel);

        detailLabel = std::make_unique<ColouredLabel> (juce::String(), ColourIds::dimText);
        detailLabel->setBorderSize (juce::BorderSize<int> (0));
        detailLabel->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*detailLabel);
    }
    loadingLabel->setText (text, juce::dontSendNotification);
    // The label is as wide as its text, so new text needs a new layout. This also places a bar
    // that the caller has just added.
    resized();
}

void MessageDialog::setProgress (const juce::String& text, float value)
{
    progress = value;
    showLoadingBar (text);

    if (loadingBar != nullptr)
    {
        // Exactly 0 stops the bar and any other value keeps it running: 0.4 starts a stopped bar,
        // a following 0.5 leaves it alone, and 0 stops it again.
        if (progress == 0.0 && loadingBar->isRunning())
            loadingBar->stop();
        else if (progress != 0.0 && ! loadingBar->isRunning())
            loadingBar->start();
    }
}

void MessageDialog::setProgressDetail (const juce::String& text, float value)
{
    // Before setLoadingText has made the label, the text is dropped but the value is still stored.
    // Unlike setProgress, this neither starts nor stops the loading bar.
    if (detailLabel != nullptr)
        detailLabel->setText (text, juce::dontSendNotification);
    progress = value;
}

void MessageDialog::setOnDismiss (std::function<void()> callback)
{
    onDismiss = callback ? std::move (callback) : [] {};
}

void MessageDialog::setImage (const ImageInfo& info)
{
    // Kept because resized needs the corner size to rebuild the clip path for each new size.
    imageInfo = info;
    if (imageComponent == nullptr)
        imageComponent = std::make_unique<ClippedImageComponent>();
    imageComponent->setImage (imageInfo.image);
    addAndMakeVisible (*imageComponent);
    resized();
}

void MessageDialog::showCheckbox (const juce::String& text)
{
    // A second call is ignored, so the first text and the current tick stay.
    if (checkbox != nullptr)
        return;

    checkbox = std::make_unique<Checkbox> (text);
    checkbox->addListener (this);
    addAndMakeVisible (*checkbox);
}

// False without a checkbox. The tick is lost on reset, and so on the next setOptions, so owners
// have to read it before that.
bool MessageDialog::isCheckboxTicked() const { return checkbox != nullptr && checkbox->getToggleState(); }

void MessageDialog::setSizeWithinParent (int width, int height)
{
    juce::Rectangle<int> limit;
    if (auto* parent = getParentComponent())
        limit = parent->getLocalBounds();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        limit = display->userArea;
    else
        limit = { width, height };

    // For example, 600 x 400 in a parent of 500 x 450 becomes 500 x 400. With neither parent nor
    // display, the limit is the requested size itself.
    setSize (juce::jmin (width, limit.getWidth()), juce::jmin (height, limit.getHeight()));
}

//==============================================================================
void MessageDialog::buttonClicked (juce::Button* button)
{
    // Ticking the checkbox is not an answer, so it leaves the dialog open.
    if (button == nullptr || button == checkbox.get())
        return;

    // The callback may reset the dialog (deleting the clicked button and
    // replacing the stored callbacks), rebuild it or delete it: run a copy,
    // and look at nothing of the old state afterwards.
    juce::Component::SafePointer<MessageDialog> safeThis (this);
    // For example, with a count of 3, a callback that calls setOptions for a follow-up message
    // leaves 4, and the dismiss below is skipped so that the new message stays up.
    const auto resetsBefore = resetCount;

    if (button == primaryButton.get() || button == &closeButton)
    {
        // Set before the callback runs, so that code inside it can already read wasPrimaryChosen.
        primaryChosen = true;
        auto callback = onPrimary;
        if (callback)
            callback();
    }
    else if (button == secondaryButton.get())
    {
        auto callback = onSecondary;
        if (callback)
            callback();
    }

    if (safeThis == nullptr)
        return;

    // A dialog that the callback reset has nothing of this message left to
    // hide, and may already show the next one.
    if (resetCount != resetsBefore)
        return;

    dismiss();
}

void MessageDialog::paint (juce::Graphics& g)
{
    const auto fill = backgroundColour.has_value() ? *backgroundColour : findColour (ColourIds::popupBackground);
    const auto outline = outlineColour.has_value() ? *outlineColour : findColour (ColourIds::popupOutline);

    // A look and feel that does not implement these methods draws no background at all.
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        lf->drawMessageDialogBackground (g, getWidth(), getHeight(), fill, outline);
}

// The text width rounded up plus 24, but at least 67: a text of 30.2 gives 31 + 24 = 55, so 67,
// and one of 80.5 gives 81 + 24 = 105.
int MessageDialog::buttonWidthFor (const juce::String& text) { return juce::jmax (67, (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (text)) + 24); }

void MessageDialog::resized()
{
    const int W = getWidth(), H = getHeight();
    // A margin of 24 on each side, so 400 x 200 leaves 352 x 152. The steps below cut their slices
    // from this area in turn, so their order decides the layout. Sizes under 48 give an empty
    // area, not a negative one.
    const int w = juce::jmax (0, W - 48), h = juce::jmax (0, H - 48);
    juce::Rectangle<int> area (24, 24, w, h);

    // 1. Close button in the top-right corner.
    closeButton.setBounds (W - 32, 16, 16, 16);

    // 2. Image on the left half.
    if (imageComponent != nullptr)
    {
        // With w = 352, half is 176: the image spans x from 24 to 176, and the remaining area
        // starts at 200 after a gap of 24. An odd pixel goes to the text side.
        const int half = w / 2;
        imageComponent->setBounds (24, 24, juce::jmax (0, half - 24), h);
        area = { 24 + half, 24, w - half, h };

        // Left empty when there is no rounding, but still passed on, so that it replaces the clip
        // of an earlier image.
        juce::Path clip;
        if (imageInfo.cornerSize > 0.0f)
            clip.addRoundedRectangle (imageComponent->getImageBounds(), imageInfo.cornerSize);
        imageComponent->setClipPath (clip);
    }

    // 3. Single-line title.
    if (titleLabel != nullptr)
    {
        titleLabel->setBounds (area.removeFromTop (24));
        area.removeFromTop (12);
    }

    // 4. Multi-line title, as tall as its text.
    if (multilineTitleLabel != nullptr)
    {
        // Measured without a line limit, then limited to the lines it needs.
        multilineTitleLabel->setMaxLines (unlimitedTitleLines);
        const int textHeight = multilineTitleLabel->getTextHeight (area.getWidth());
        const auto fontHeight = multilineTitleLabel->getFont().getHeight();
        // Guards the division. A text height of 60 with a font height of 20 allows 3 lines, and an
        // empty title still gets 1.
        if (fontHeight > 0.0f)
            multilineTitleLabel->setMaxLines (juce::jmax (1, (int) ((float) textHeight / fontHeight)));
        multilineTitleLabel->setBounds (area.removeFromTop (textHeight));
        area.removeFromTop (24);
    }

    // 5. Button row along the bottom.
    if (checkbox != nullptr || primaryButton != nullptr || secondaryButton != nullptr)
    {
        // Filled from the right: secondary button, primary button, then the checkbox in what is
        // left. In a row of 352 with buttons of 67 and 105 and two gaps of 10, the checkbox gets
        // 160.
        auto row = area.removeFromBottom (24);

        if (secondaryButton != nullptr)
        {
            secondaryButton->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), buttonWidthFor (secondaryButton->getButtonText()))));
            row.removeFromRight (10);
        }
        if (primaryButton != nullptr)
        {
            primaryButton->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), buttonWidthFor (primaryButton->getButtonText()))));
            row.removeFromRight (10);
        }
        if (checkbox != nullptr)
        {
            // The box is centred in the row: a row of 24 puts it 6 below the top, 12 high.
            const int boxHeight = juce::jmin (12, row.getHeight());
            checkbox->setBounds (row.getX(), row.getY() + (int) std::floor ((row.getHeight() - 12) / 2.0), row.getWidth(), boxHeight);
        }

        area.removeFromBottom (24);
    }

    // 6. Message, or the loading / progress rows.
    if (messageComponent != nullptr)
    {
        // A message takes the whole remaining area, so the bars are placed only in a dialog
        // without one.
        messageComponent->setBounds (area);
    }
    else if (progressBar != nullptr || loadingBar != nullptr)
    {
        // A copy, so that the rows cut from it do not shrink the area given to the content below.
        auto bars = area;
        auto textRow = bars.removeFromTop (14);
        bars.removeFromTop (6);
        auto barRow = bars.removeFromTop (5);

        if (progressBar != nullptr)
            progressBar->setBounds (barRow);
        else
            loadingBar->setBounds (barRow);

        if (loadingLabel != nullptr)
        {
            // Rounded up so that the last character is not cut off. In a row of 200, a text of
            // 80.3 gets 81 and the detail label the other 119.
            const auto textWidth = (int) std::ceil (loadingLabel->getFont().getStringWidthFloat (loadingLabel->getText()));
            loadingLabel->setBounds (textRow.removeFromLeft (juce::jmin (textRow.getWidth(), textWidth)));
            detailLabel->setBounds (textRow);
        }
    }

    // 7. The caller's content takes what the message would.
    if (content != nullptr)
        content->setBounds (area);
}
