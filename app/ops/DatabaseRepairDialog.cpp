/*
 * Builds the repair dialog's parts and switches which of its three buttons shows. A click only
 * runs the matching callback: the repair itself is the owner's work, and the owner then calls
 * showSuccess() or showFailure() to move the dialog to its end state. backupPath has to be set
 * before showSuccess(), which reads it for the success text.
 */
#include "app/ops/DatabaseRepairDialog.h"

#include "app/ops/DatabaseRepair.h"

DatabaseRepairDialog::DatabaseRepairDialog()
    : messageLabel (std::make_unique<ColouredLabel> (DatabaseRepair::warningText(), 0x2000126))
    , myCollections (std::make_unique<Checkbox> ("Repair 'My Collections'"))
    , systemCollections (std::make_unique<Checkbox> ("Repair 'System Collections'"))
    , startButton (std::make_unique<ColouredButton> ("Start Repair"))
    , finishedButton (std::make_unique<ColouredButton> ("Finished!"))
    , shutdownButton (std::make_unique<ColouredButton> ("Shutdown"))
{
    myCollections->setToggleState (true, juce::dontSendNotification);
    systemCollections->setToggleState (true, juce::dontSendNotification);

    for (auto* b : { startButton.get(), finishedButton.get(), shutdownButton.get() })
        b->addListener (this);
    for (auto* c : std::initializer_list<juce::Component*> { messageLabel.get(), myCollections.get(), systemCollections.get(), startButton.get(),
                                                             finishedButton.get(), shutdownButton.get() })
        addAndMakeVisible (c);
    // addAndMakeVisible() has just shown every part, so the two end-state buttons can only be
    // hidden after that loop.
    finishedButton->setVisible (false);
    shutdownButton->setVisible (false);
}

DatabaseRepairDialog::~DatabaseRepairDialog()
{
    onStartRepair = nullptr;
    onFinished = nullptr;
    onShutdown = nullptr;
    shutdownButton = nullptr;
    finishedButton = nullptr;
    startButton = nullptr;
    systemCollections = nullptr;
    myCollections = nullptr;
    messageLabel = nullptr;
}

void DatabaseRepairDialog::buttonClicked (juce::Button* button)
{
    // The callbacks are called without a test. They default to empty lambdas, so an owner with no
    // use for one leaves it alone: calling a std::function set to nullptr throws.
    if (button == startButton.get())
        onStartRepair();
    else if (button == finishedButton.get())
        onFinished();
    else if (button == shutdownButton.get())
        onShutdown();
}

void DatabaseRepairDialog::resized()
{
    messageLabel->setBounds (0, 10, 360, 120);
    myCollections->setBounds (0, 150, 360, 20);
    systemCollections->setBounds (0, 190, 360, 20);
    // All three buttons share one place, so the visible flags decide which one the user can reach.
    // At a width of 360 it spans x 260 to 340.
    for (auto* b : { startButton.get(), finishedButton.get(), shutdownButton.get() })
        b->setBounds (getWidth() - 100, 230, 80, 20);
}

void DatabaseRepairDialog::showSuccess()
{
    messageLabel->setText (DatabaseRepair::successText (backupPath), juce::sendNotification);
    startButton->setVisible (false);
    finishedButton->setVisible (true);
    shutdownButton->setVisible (false);
    resized();
}

void DatabaseRepairDialog::showFailure()
{
    messageLabel->setText (DatabaseRepair::errorText(), juce::sendNotification);
    startButton->setVisible (false);
    finishedButton->setVisible (false);
    shutdownButton->setVisible (true);
    resized();
}
