/*
 * Turns a std::function into a juce::ChangeListener whose lifetime is its registration: the
 * constructor adds it to the broadcaster, change messages are passed on to the function, and the
 * destructor takes it off again.
 */
#include "ui/look/LambdaListeners.h"

class LambdaListeners::ChangeListener : public juce::ChangeListener
{
public:
    ChangeListener (juce::ChangeBroadcaster* source, ChangeCallback callbackToUse)
        : broadcaster (source)
        , callback (std::move (callbackToUse))
    {
        // A null broadcaster leaves an object that is registered nowhere.
        if (broadcaster != nullptr)
            broadcaster->addChangeListener (this);
    }

    ~ChangeListener() override
    {
        if (broadcaster != nullptr)
            broadcaster->removeChangeListener (this);
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        // Calling an empty std::function would throw.
        if (callback)
            callback (source);
    }

private:
    juce::ChangeBroadcaster* broadcaster;
    ChangeCallback callback;

    JUCE_DECLARE_NON_COPYABLE (ChangeListener)
};

std::unique_ptr<juce::ChangeListener> LambdaListeners::createChangeListener (juce::ChangeBroadcaster* broadcaster, ChangeCallback callback)
{
    return std::make_unique<ChangeListener> (broadcaster, std::move (callback));
}
