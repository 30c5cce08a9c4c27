#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/MessageDialogLookAndFeelMethods.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class AttributedTextComponent;
class Checkbox;
class ClippedImageComponent;
class ColouredLabel;
class LoadingBar;
class ModalPresenter;
class MultilineLabel;
class PseudoModalPresenter;

// The one dialog through which the program asks the user something, reports
// an error or shows the progress of a long operation. A caller fills an
// Options record, hands it to setOptions and calls show with a size; the
// dialog builds its children from the record and presents itself in a
// modal window of its own or as an overlay over the main window. Owners keep
// one dialog and rebuild it for every message.
class MessageDialog : public juce::Component, public juce::Button::Listener
{
public:
    using LookAndFeelMethods = MessageDialogLookAndFeelMethods;

    // How the dialog is put on screen.
    enum class Presentation
    {
        modalWindow = 0, // a window of its own
        pseudoModal = 1, // overlay; a click outside or Escape hides it
        pseudoModalFixed = 2 // overlay that ignores clicks outside and Escape
    };

    struct ImageInfo
    {
        juce::Image image;
        float cornerSize = 8.0f; // 0 or less: no rounding
    };

    struct Options
    {
        juce::String title;
        bool titleMultiline = false;
        juce::String message; // used when attributedMessage has no text
        juce::AttributedString attributedMessage;
        juce::String primaryButtonText;
        std::function<void()> onPrimary = [] {};
        int primaryContentColourId = 0; // 0: textC
        juce::String secondaryButtonText;
        std::function<void()> onSecondary = [] {};
        juce::String loadingText;
        juce::String progressText;
        juce::String checkboxText;
        bool showCloseButton = true;
        std::function<void()> onDismiss = [] {};
        juce::Component* content = nullptr; // not owned
        std::optional<juce::Colour> backgroundColour;
        std::optional<juce::Colour> outlineColour;
        ImageInfo image;
        Presentation presentation = Presentation::modalWindow;

        Options withTitle (const juce::String& text, bool multiline = false);
        Options withMessage (const juce::String& text);
        Options withPrimaryButton (const juce::String& text, std::function<void()> callback, int contentColourId = 0);
        Options withSecondaryButton (const juce::String& text, std::function<void()> callback);
        Options withOnDismiss (std::function<void()> callback);
    };

    MessageDialog();
    ~MessageDialog() override;

    // Resets, then builds the children and the presenter from the record.
    void setOptions (const Options& options);
    // Presents the dialog at this size.
    void show (int width, int height);
    // Hides with the presenter's fade, then calls the on-dismiss callback.
    void dismiss();
    // Removes the dialog at once, then calls the on-dismiss callback.
    void close();
    // Back to an empty dialog: children and presenter gone, callbacks no-ops.
    void reset();

    void setTitle (const juce::String& text);
    void setMultilineTitle (const juce::String& text);
    void setAttributedMessage (const juce::AttributedString& text);
    void setPrimaryButton (const juce::String& text, std::function<void()> callback, int contentColourId = 0);
    void setSecondaryButton (const juce::String& text, std::function<void()> callback);
    void showLoadingBar (const juce::String& text);
    void showProgressBar (const juce::String& text);
    void setLoadingText (const juce::String& text);
    void setProgress (const juce::String& text, float value);
    void setProgressDetail (const juce::String& text, float value);
    void setOnDismiss (std::function<void()> callback);
    void setImage (const ImageInfo& info);
    void showCheckbox (const juce::String& text);
    bool isCheckboxTicked() const;
    // Sets the size, each side capped at the parent's (or, without a parent,
    // the main display's user area).
    void setSizeWithinParent (int width, int height);

    bool wasPrimaryChosen() const { return primaryChosen; }
    double getProgress() const { return progress; }

    // Set by owners that offer a cancel action during a long operation and
    // read by the operation; cleared by show and reset.
    bool cancelled = false;

    // The parts, for owners and tests (null when not built).
    ColouredButton& getCloseButton() { return closeButton; }
    ColouredLabel* getTitleLabel() const { return titleLabel.get(); }
    MultilineLabel* getMultilineTitleLabel() const { return multilineTitleLabel.get(); }
    AttributedTextComponent* getMessageComponent() const { return messageComponent.get(); }
    ColouredLabel* getLoadingLabel() const { return loadingLabel.get(); }
    ColouredLabel* getDetailLabel() const { return detailLabel.get(); }
    juce::ProgressBar* getProgressBar() const { return progressBar.get(); }
    LoadingBar* getLoadingBar() const { return loadingBar.get(); }
    ColouredButton* getPrimaryButton() const { return primaryButton.get(); }
    ColouredButton* getSecondaryButton() const { return secondaryButton.get(); }
    Checkbox* getCheckbox() const { return checkbox.get(); }
    ClippedImageComponent* getImageComponent() const { return imageComponent.get(); }
    juce::Component* getContent() const { return content; }
    ModalPresenter* getModalPresenter() const { return modalPresenter.get(); }
    PseudoModalPresenter* getPseudoModalPresenter() const { return pseudoModalPresenter.get(); }

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    static int buttonWidthFor (const juce::String& text);
    void stopLoadingBar();
    void callOnDismiss();

    ColouredButton closeButton;
    std::unique_ptr<ColouredLabel> titleLabel;
    std::unique_ptr<MultilineLabel> multilineTitleLabel;
    std::unique_ptr<AttributedTextComponent> messageComponent;
    std::unique_ptr<ColouredLabel> loadingLabel, detailLabel;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<LoadingBar> loadingBar;
    std::unique_ptr<ColouredButton> primaryButton, secondaryButton;
    std::unique_ptr<Checkbox> checkbox;
    juce::Component* content = nullptr;
    std::unique_ptr<ClippedImageComponent> imageComponent;
    std::unique_ptr<ModalPresenter> modalPresenter;
    std::unique_ptr<PseudoModalPresenter> pseudoModalPresenter;
    double progress = 0.0;
    std::function<void()> onPrimary = [] {};
    std::function<void()> onSecondary = [] {};
    std::function<void()> onDismiss = [] {};
    bool primaryChosen = false;
    std::optional<juce::Colour> backgroundColour, outlineColour;
    ImageInfo imageInfo;
    // Counts resets, so that a button can tell whether its callback reset
    // (and perhaps rebuilt) the dialog.
    juce::uint32 resetCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageDialog)
};
