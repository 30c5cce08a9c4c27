/*
 * Builds the texts and buttons of the notices and shows each in the caller's dialog at one common
 * size. The dialog is reused, so setting new options replaces the notice it held before. The
 * relink text and the spot target are worked out apart from any dialog.
 */
#include "app/changes/ChangeNotices.h"

#include "ui/look/ColourIds.h"

namespace ChangeNotices
{
namespace
{
// Only exactly 1 takes the singular: 0 gives "0 files", 1 gives "1 file".
juce::String countOf (int count) { return juce::String (count) + " file" + (count == 1 ? "" : "s"); }

void showSized (MessageDialog& dialog, const MessageDialog::Options& options)
{
    dialog.setOptions (options);
    dialog.show (400, 183);
}
} // namespace

juce::String relinkMessage (int relinked, int failed)
{
    // The first sentence appears even for 0 relinked files, the second only when something failed.
    auto text = "Successfully relinked " + countOf (relinked) + ".";
    if (failed > 0)
        text << " Couldn't relink " << countOf (failed) << ".";
    return text;
}

void showRelinked (MessageDialog& dialog, int relinked, int failed)
{
    showSized (dialog,
               MessageDialog::Options().withTitle ("Relink Files").withMessage (relinkMessage (relinked, failed)).withSecondaryButton ("Got it", [] {}));
}

void showUpdateAvailable (MessageDialog& dialog, std::function<void()> update)
{
    showSized (dialog, MessageDialog::Options()
                           .withTitle ("Update available!")
                           .withMessage ("A new version of Orvanta is available! Download now to get the latest features and improvements.")
                           .withPrimaryButton ("Cancel", [] {})
                           .withSecondaryButton ("Update", std::move (update)));
}

void showNoUpdate (MessageDialog& dialog, const juce::String& versionText)
{
    auto options = MessageDialog::Options().withTitle ("No update available").withSecondaryButton ("Got it", [] {});
    const juce::Font font (14.0f);
    // The message is attributed text because its two lines differ in colour; the colours are
    // looked up through the dialog, so they follow its look.
    options.attributedMessage.append ("You are already using the latest and greatest version of Orvanta.\n", font, dialog.findColour (ColourIds::textC));
    options.attributedMessage.append ("v" + versionText, font, dialog.findColour (ColourIds::dimText));
    showSized (dialog, options);
}

int spotTargetFor (const juce::String& destinationName)
{
    // The order of this list is the numbering. "Reaper" has index 1 and gives 2; an unknown name
    // has index -1 and gives 0. The name must match exactly, including case.
    static const juce::StringArray daws { "Pro Tools", "Reaper", "Adobe Premiere" };
    return daws.indexOf (destinationName) + 1;
}
} // namespace ChangeNotices
