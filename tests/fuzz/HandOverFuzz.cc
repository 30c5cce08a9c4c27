// libFuzzer target for what a later launch hands to the running application:
// the single-instance hand-over (a primary listens in a folder of its own;
// the input reaches it either as raw bytes from a hostile peer or as a
// well-formed message carrying the rest of the input) and the command line
// it receives, through the URI table into the sign-in's callback handling,
// with the callback's host and token readings and the request body the
// token would be sent in (which must carry the token unchanged). Built by
// scripts/fuzz (the ".cc" name keeps it out of the test executables).

#include "cloud/account/BrowserAuth.h"
#include "cloud/account/URIHandler.h"
#include "core/VeskLogger.h"
#include "platform/instance/SingleInstance.h"

#include "FuzzSockets.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/un.h>

namespace
{
std::mutex receivedLock;
std::string received;
bool receivedAny = false;

instance::SingleInstance* primary = nullptr;

// Writes the bytes to the primary's socket, closes the writing side and
// reads until the primary closes the connection (it has served it then).
void sendRaw (const uint8_t* data, size_t size)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = primary->getSocketPath();
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    fuzzsupport::sendAndReadToEnd (AF_UNIX, reinterpret_cast<sockaddr*> (&address), sizeof (address), data, size);
}

void handleCommandLine (const juce::String& commandLine)
{
    const auto scheme = URIHandler::schemeOf (commandLine);
    if (scheme.isNotEmpty() && ! URIHandler::unquote (commandLine).startsWith (scheme))
        std::abort();

    URIHandler::getInstance()->handleUri (commandLine);

    const auto uri = URIHandler::unquote (commandLine);
    (void) BrowserAuth::getUriHost (uri);
    const auto token = uri.fromLastOccurrenceOf ("/", false, false);
    // Read back with JUCE's parser, which does not join the surrogate pairs
    // the writer escapes a character beyond the basic plane into (the
    // service's parser does): checked for tokens of the basic plane only.
    bool basicPlane = true;
    for (auto c : token)
        basicPlane = basicPlane && c < 0x10000;
    const auto body = juce::JSON::parse (BrowserAuth::createUserRequestJson ("client", token));
    if (basicPlane && body.getProperty ("ApiKey", {}).toString() != token)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VeskLogger::getInstance().setLevel (VeskLogger::Level::fatal);

    auto* handler = URIHandler::getInstance();
    handler->registrar = [] (const juce::String&) { return true; };
    handler->registerUriScheme (BrowserAuth::scheme, BrowserAuth::getInstance());

    static const auto folder = juce::File::createTempFile ("handover");
    folder.createDirectory();
    primary = new instance::SingleInstance (folder.getFullPathName().toStdString(), "fuzz");
    const auto outcome = primary->start ("",
                                         [] (const std::string& text)
                                         {
        std::lock_guard<std::mutex> l (receivedLock);
        received = text;
        receivedAny = true;
    });
    if (outcome != instance::SingleInstance::Outcome::primary || ! primary->isListening())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    {
        std::lock_guard<std::mutex> l (receivedLock);
        receivedAny = false;
    }

    if ((data[0] & 1) != 0)
    {
        sendRaw (data + 1, size - 1);
    }
    else
    {
        const std::string message (reinterpret_cast<const char*> (data + 1), size - 1);
        if (! instance::SingleInstance::sendToPrimary (primary->getSocketPath(), message, 5000))
            std::abort();
        std::lock_guard<std::mutex> l (receivedLock);
        if (! receivedAny || received != instance::SingleInstance::withValidUtf8 (message))
            std::abort();
    }

    std::string text;
    {
        std::lock_guard<std::mutex> l (receivedLock);
        if (! receivedAny)
            return 0;
        text = received;
    }
    if (! juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size()))
        std::abort();
    handleCommandLine (juce::String::fromUTF8 (text.c_str()));
    return 0;
}
