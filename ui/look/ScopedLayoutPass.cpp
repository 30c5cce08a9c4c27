// The X11 declarations of the framework (its X symbol table and window
// system) come with its GUI header only when asked for before it is read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/ScopedLayoutPass.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using GetWindowProperty = juce::X11Symbols::XGetWindowProperty;

// One reply of the server, kept to be handed out again.
struct PropertyReply
{
    int status = 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, bytesAfter = 0;
    bool hasData = false;
    std::vector<unsigned char> bytes;
};

// The framework's own query; other threads may call through the table too.
std::atomic<GetWindowProperty> forwardTo { nullptr };

// Touched on the message thread only.
int depth = 0;
std::map<std::tuple<::Display*, ::Window, long>, PropertyReply> replies; // by display, window and length asked for

size_t byteCount (int format, unsigned long items)
{
    // The client library hands 32-bit items out as longs and 16-bit ones as shorts.
    switch (format)
    {
        case 32:
            return items * sizeof (long);
        case 16:
            return items * sizeof (short);
        default:
            return items;
    }
}

bool isWindowStateQuery (Atom property, long offset, Bool shouldDelete, Atom type)
{
    if (offset != 0 || shouldDelete != False || property != type)
        return false;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && property == windowSystem->getAtoms().state;
}

int getWindowProperty (::Display* display, ::Window window, Atom property, long offset, long length, Bool shouldDelete, Atom type, Atom* actualType,
                       int* actualFormat, unsigned long* items, unsigned long* bytesAfter, unsigned char** data)
{
    if (! juce::MessageManager::existsAndIsCurrentThread() || depth == 0 || ! isWindowStateQuery (property, offset, shouldDelete, type))
        return forwardTo.load (std::memory_order_acquire) (display, window, property, offset, length, shouldDelete, type, actualType, actualFormat, items,
                                                           bytesAfter, data);

    const auto key = std::make_tuple (display, window, length);
    auto found = replies.find (key);
    if (found == replies.end())
    {
        PropertyReply reply;
        unsigned char* received = nullptr;
        reply.status = forwardTo.load (std::memory_order_acquire) (display, window, property, offset, length, shouldDelete, type, &reply.type, &reply.format,
                                                                   &reply.items, &reply.bytesAfter, &received);
        if (received != nullptr)
        {
            reply.hasData = true;
            reply.bytes.assign (received, received + byteCount (reply.format, reply.items));
            juce::X11Symbols::getInstance()->xFree (received);
        }
        found = replies.emplace (key, std::move (reply)).first;
    }

    const auto& reply = found->second;
    *actualType = reply.type;
    *actualFormat = reply.format;
    *items = reply.items;
    *bytesAfter = reply.bytesAfter;
    *data = nullptr;
    if (reply.hasData)
    {
        // Released by the caller with XFree, which is the C library's free;
        // terminated like the client library's own copies.
        auto* copy = static_cast<unsigned char*> (std::malloc (reply.bytes.size() + 1));
        if (copy != nullptr)
        {
            if (! reply.bytes.empty())
                std::memcpy (copy, reply.bytes.data(), reply.bytes.size());
            copy[reply.bytes.size()] = 0;
        }
        *data = copy;
    }
    return reply.status;
}

// Puts the remembering query in front of the framework's own, once for each
// symbol table (the framework makes a new one after a shutdown).
bool install()
{
    auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();
    if (symbols == nullptr || juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return false;
    if (symbols->xGetWindowProperty != &getWindowProperty)
    {
        forwardTo.store (symbols->xGetWindowProperty, std::memory_order_release);
        symbols->xGetWindowProperty = &getWindowProperty;
    }
    return forwardTo.load (std::memory_order_acquire) != nullptr;
}
} // namespace

ScopedLayoutPass::ScopedLayoutPass()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;
    if (depth == 0 && ! install())
        return;
    ++depth;
    counted = true;
}

ScopedLayoutPass::~ScopedLayoutPass()
{
    if (! counted)
        return;
    if (--depth == 0)
        replies.clear();
}

bool ScopedLayoutPass::isActive() noexcept { return depth > 0; }
