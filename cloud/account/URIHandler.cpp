/*
 * Takes a launch's command line, strips its quotes, cuts out the scheme and passes the whole URI
 * to the listeners of that scheme. A text without a well-formed scheme, or with one that has no
 * entry in the table, is refused with false, so the caller can treat it as something else.
 */
#include "cloud/account/URIHandler.h"

#include "cloud/account/SharedInstance.h"
#include "core/VeskLogger.h"
#include "platform/desktop/UriSchemeRegistration.h"

URIHandler::URIHandler()
{
    // For "Orvanta" the second argument becomes "orvanta-url-handler".
    registrar = [] (const juce::String& scheme)
    { return desktop::UriSchemeRegistration::forCurrentUser (scheme, scheme.toLowerCase() + "-url-handler", scheme).apply(); };
}

URIHandler::~URIHandler() { SharedInstance<URIHandler>::instanceDeleted (this); }

URIHandler* URIHandler::getInstance() { return SharedInstance<URIHandler>::get(); }

void URIHandler::registerUriScheme (const juce::String& scheme, URIListener* listener)
{
    // A failed registration is only logged; the listener is added all the same.
    if (registrar != nullptr && ! registrar (scheme))
        VeskLogger::getInstance().logWarning ("URIHandler::registerUriScheme:", "Could not register the " + scheme + " scheme with the desktop");
    if (listener != nullptr)
        addListener (scheme.toStdString(), listener);
}

juce::String URIHandler::unquote (const juce::String& commandLine)
{
    auto text = commandLine.trim();
    if (text.startsWithChar ('"') || text.startsWithChar ('\''))
    {
        const auto quote = text[0];
        text = text.substring (1);
        // The closing quote goes only when it matches the opening one, so "'a\"" keeps its last
        // character.
        if (text.endsWithChar (quote))
            text = text.dropLastCharacters (1);
    }
    return text;
}

juce::String URIHandler::schemeOf (const juce::String& commandLine)
{
    const auto text = unquote (commandLine);
    const auto at = text.indexOf ("://");
    // Covers both a missing "://" (-1) and an empty scheme (0).
    if (at <= 0)
        return {};
    const auto prefix = text.substring (0, at);
    if (! juce::CharacterFunctions::isLetter (prefix[0]))
        return {};
    // The test against 128 keeps out letters beyond ASCII, which isLetterOrDigit may accept.
    for (auto c : prefix)
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128) && c != '+' && c != '-' && c != '.')
            return {};
    return prefix;
}

bool URIHandler::isSchemeRegistered (const juce::String& scheme) const { return hasScheme (scheme.toStdString()); }

bool URIHandler::handleUri (const juce::String& commandLine)
{
    const auto scheme = schemeOf (commandLine);
    if (scheme.isEmpty() || ! isSchemeRegistered (scheme))
        return false;
    broadcast (scheme.toStdString(), unquote (commandLine).toStdString());
    return true;
}
