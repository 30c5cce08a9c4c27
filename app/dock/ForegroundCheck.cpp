/*
 * Asks the X server which window is active and decides whether it belongs to this process, first
 * by comparing native handles with the peers on the JUCE desktop, then by the process id set on
 * the window. The reads share one private display connection and run with an error handler that
 * swallows X errors. Without a connection or a readable active window the answer is true, so
 * floating windows stay up rather than vanish.
 */
#include "app/dock/ForegroundCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <memory>

namespace
{
struct DisplayCloser
{
    void operator() (Display* d) const
    {
        if (d != nullptr)
            XCloseDisplay (d);
    }
};

// A connection of our own, opened on first use and kept.
Display* getDisplay()
{
    // A failed open is remembered too, so the frequent foreground polls do not try to connect
    // again each time.
    static std::unique_ptr<Display, DisplayCloser> display;
    static bool tried = false;
    if (! tried)
    {
        tried = true;
        display.reset (XOpenDisplay (nullptr));
    }
    return display.get();
}

int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

// One 32-bit item of a window property; false when the window has none (or
// is gone).
bool readCardinal (Display* display, Window window, const char* propertyName, Atom type, unsigned long& value)
{
    // With True the atom is only looked up, not created; None means that nobody has interned the
    // name, so no window can carry the property.
    const auto property = XInternAtom (display, propertyName, True);
    if (property == None)
        return false;

    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, bytesAfter = 0;
    unsigned char* data = nullptr;
    const auto status = XGetWindowProperty (display, window, property, 0, 1, False, type, &actualType, &actualFormat, &items, &bytesAfter, &data);
    // Success alone is not enough: a missing property also returns it, with no type and zero
    // items.
    const bool ok = status == Success && actualType == type && actualFormat == 32 && items == 1 && data != nullptr;
    // Xlib hands back format 32 items as unsigned long, even where that is 64 bits wide, hence the
    // cast.
    if (ok)
        value = *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return ok;
}

bool isOneOfOurWindows (unsigned long window)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* peer = desktop.getComponent (i)->getPeer())
            if ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() == window)
                return true;
    return false;
}
} // namespace

bool isApplicationInForeground()
{
    auto* display = getDisplay();
    if (display == nullptr)
        return true;

    // A window can vanish between the two reads: its error must not end the process.
    const auto previousHandler = XSetErrorHandler (ignoreXErrors);

    bool inFront = true;
    unsigned long active = 0;
    if (readCardinal (display, DefaultRootWindow (display), "_NET_ACTIVE_WINDOW", XA_WINDOW, active) && active != 0 && ! isOneOfOurWindows (active))
    {
        // Catches windows of this process that are not on the JUCE desktop. A window without a
        // process id counts as another application's.
        unsigned long pid = 0;
        inFront = readCardinal (display, (Window) active, "_NET_WM_PID", XA_CARDINAL, pid) && pid == (unsigned long) ::getpid();
    }

    // Errors arrive asynchronously, so the sync brings any outstanding ones in while the ignoring
    // handler is still installed. The handler is process-wide and must be put back.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return inFront;
}
