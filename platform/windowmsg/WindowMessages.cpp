/*
 * Finds, reads, messages and raises X11 windows, with a short-lived display connection for each
 * operation. A connection holds a process-wide lock and an error handler for its whole life, so
 * operations run one at a time and X errors become return values. Searches walk the window tree
 * into a list and take the first match. Sending data puts the payload in a property of a temporary
 * window, announces it by client message and waits for a matching reply. Code holding a connection
 * must not call a function that opens another, because the lock is not recursive.
 */
#include "platform/windowmsg/WindowMessages.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>

namespace windowmsg
{
namespace
{
// X errors (a window that vanished between listing and reading it, a
// target that does not exist) must not end the process, which Xlib's
// default handler does. While a connection of this layer is open, a
// handler of ours records errors of that connection and ignores the
// rest; one connection at a time, so the process-wide handler is
// replaced and restored in order.
std::mutex connectionMutex;
// Atomic because Xlib calls the process-wide handler on whichever thread is using a display, which
// may not be the thread holding the connection.
std::atomic<Display*> guardedDisplay { nullptr };
std::atomic<int> lastErrorCode { 0 };

int recordError (Display* display, XErrorEvent* event)
{
    if (display == guardedDisplay.load())
        lastErrorCode = event->error_code;
    return 0;
}

class Connection
{
public:
    Connection()
        : lock (connectionMutex)
    {
        // If opening fails the lock is still held until destruction, but no handler is installed,
        // so the destructor has nothing to restore.
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        guardedDisplay = display;
        lastErrorCode = 0;
        previousHandler = XSetErrorHandler (recordError);
    }

    ~Connection()
    {
        if (display == nullptr)
            return;
        // Errors arrive asynchronously; syncing first makes the late ones reach recordError rather
        // than the restored handler, which might end the process.
        XSync (display, False);
        XSetErrorHandler (previousHandler);
        guardedDisplay = nullptr;
        XCloseDisplay (display);
    }

    explicit operator bool() const { return display != nullptr; }
    Display* get() const { return display; }
    Window root() const { return DefaultRootWindow (display); }

    // Whether the requests made since the last call raised an error.
    bool failedSinceLastCheck()
    {
        // The round trip forces errors of all earlier requests to be delivered, and the exchange
        // clears the code so that the next check starts fresh.
        XSync (display, False);
        return lastErrorCode.exchange (0) != 0;
    }

    bool windowExists (Window window)
    {
        XWindowAttributes attributes;
        const bool ok = XGetWindowAttributes (display, window, &attributes) != 0;
        // The check stands first so that it runs even when ok is false; otherwise the recorded
        // error would be blamed on a later request.
        return ! failedSinceLastCheck() && ok;
    }

    Atom atom (const char* name) { return XInternAtom (display, name, False); }

private:
    std::unique_lock<std::mutex> lock;
    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;
};

// A property of 8-bit items as bytes ("" when missing or of another format).
std::string readBytes (Connection& connection, Window window, Atom property)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string result;
    // The length counts 32-bit units: 65,536 of them, so a value longer than 262,144 bytes comes
    // back cut.
    if (XGetWindowProperty (connection.get(), window, property, 0, 1 << 16, False, AnyPropertyType, &actualType, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        if (format == 8)
            result.assign (reinterpret_cast<const char*> (data), count);
        XFree (data);
    }
    // Clears an error raised by a vanished window, which then simply reads as an empty string.
    connection.failedSinceLastCheck();
    return result;
}

WindowInfo describe (Connection& connection, Window window)
{
    WindowInfo info;
    info.id = window;
    const auto wmClass = readBytes (connection, window, XA_WM_CLASS);
    // WM_CLASS holds two zero-terminated strings: "xterm\0XTerm\0" gives firstEnd 5, instance
    // "xterm" and class "XTerm". Without a zero byte the whole value becomes the instance name and
    // the class stays empty.
    const auto firstEnd = wmClass.find ('\0');
    info.instanceName = wmClass.substr (0, firstEnd);
    if (firstEnd != std::string::npos)
    {
        const auto rest = wmClass.substr (firstEnd + 1);
        info.className = rest.substr (0, rest.find ('\0'));
    }
    info.title = readBytes (connection, window, connection.atom ("_NET_WM_NAME"));
    if (info.title.empty())
        info.title = readBytes (connection, window, XA_WM_NAME);
    return info;
}

// Adds the descendants of parent depth first, each window before its own children; parent itself
// is not added. A window that vanishes during the walk just ends its branch.
void collect (Connection& connection, Window parent, std::vector<WindowInfo>& out, int depth)
{
    // Deeper than any real window tree; a bound all the same.
    if (depth > 64)
        return;
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const bool ok = XQueryTree (connection.get(), parent, &root, &parentOfParent, &children, &count) != 0;
    if (connection.failedSinceLastCheck() || ! ok)
        return;
    // Copied so that Xlib's array is freed before the recursion; with no children the range is
    // empty.
    const std::vector<Window> list (children, children + count);
    if (children != nullptr)
        XFree (children);

    for (auto child : list)
    {
        auto info = describe (connection, child);
        // Windows without class or title are left out, but their children are still visited, since
        // a named window may sit inside an unnamed one.
        if (! info.instanceName.empty() || ! info.className.empty() || ! info.title.empty())
            out.push_back (std::move (info));
        collect (connection, child, out, depth + 1);
    }
}

std::vector<WindowInfo> list (Connection& connection, WindowId parent)
{
    std::vector<WindowInfo> out;
    collect (connection, parent != 0 ? (Window) parent : connection.root(), out, 0);
    return out;
}

bool containsIgnoringCase (const std::string& text, const std::string& part)
{
    // std::search finds an empty part in any text, so without this an omitted criterion would
    // match every window.
    if (part.empty())
        return false;
    // The cast matters because std::tolower is undefined for negative values, which bytes above
    // 127 have where char is signed.
    const auto lower = [] (char c) { return (char) std::tolower ((unsigned char) c); };
    return std::search (text.begin(), text.end(), part.begin(), part.end(), [&] (char a, char b) { return lower (a) == lower (b); }) != text.end();
}
} // namespace

bool isDisplayAvailable()
{
    Connection connection;
    return static_cast<bool> (connection);
}

std::vector<WindowInfo> listWindows (WindowId parent)
{
    Connection connection;
    if (! connection)
        return {};
    return list (connection, parent);
}

// Exact, case-sensitive match in which both criteria must hold; an empty one accepts anything, so
// two empty strings return the first window listed.
WindowId findWindow (const std::string& windowClass, const std::string& title)
{
    for (const auto& info : listWindows (0))
    {
        const bool classMatches = windowClass.empty() || info.className == windowClass || info.instanceName == windowClass;
        const bool titleMatches = title.empty() || info.title == title;
        if (classMatches && titleMatches)
            return info.id;
    }
    return 0;
}

// Here one matching criterion is enough, unlike findWindow: "term" with an empty title part finds
// class "XTerm", and two empty parts find nothing.
WindowId findWindowContaining (const std::string& classPart, const std::string& titlePart)
{
    for (const auto& info : listWindows (0))
        if (containsIgnoringCase (info.className, classPart) || containsIgnoringCase (info.instanceName, classPart)
            || containsIgnoringCase (info.title, titlePart))
            return info.id;
    return 0;
}

std::string getWindowTitle (WindowId window)
{
    Connection connection;
    if (! connection || window == 0 || ! connection.windowExists ((Window) window))
        return {};
    return describe (connection, (Window) window).title;
}

// The connection lock is held while waiting for the reply, so other calls into this layer can
// block for up to timeoutMs.
SendResult sendData (WindowId target, std::uint32_t dataWord, const void* data, std::size_t size, int timeoutMs)
{
    static std::atomic<long> nextSerial { 1 };

    Connection connection;
    if (! connection)
        return { SendStatus::noDisplay, 0 };
    auto* display = connection.get();
    if (target == 0 || ! connection.windowExists ((Window) target))
        return { SendStatus::noWindow, 0 };

    // The property is sent in one request; the payloads of this program
    // (a request of a few lines) are far below the limit.
    const auto maxBytes = (std::size_t) std::max (XExtendedMaxRequestSize (display), XMaxRequestSize (display)) * 4 - 64;
    // Request sizes are in 4-byte units, and 64 bytes are kept back for the request's header:
    // 65,535 units allow 262,076 bytes.
    if (size > maxBytes)
        return { SendStatus::noWindow, 0 };

    const Atom dataAtom = connection.atom (dataAtomName);
    const Atom replyAtom = connection.atom (replyAtomName);
    // Never mapped; it carries the payload property and is the address for the reply, so it must
    // live until the wait ends.
    const Window self = XCreateSimpleWindow (display, connection.root(), 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty (display, self, dataAtom, dataAtom, 8, PropModeReplace, static_cast<const unsigned char*> (data), (int) size);

    const long serial = nextSerial++;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) target;
    event.xclient.message_type = dataAtom;
    event.xclient.format = 32;
    // The receiver needs all five values: the window and property to read, the data word, the byte
    // count, and the serial to return in l[1] of its reply.
    event.xclient.data.l[0] = (long) self;
    event.xclient.data.l[1] = (long) dataWord;
    event.xclient.data.l[2] = (long) size;
    event.xclient.data.l[3] = (long) dataAtom;
    event.xclient.data.l[4] = serial;
    // With an empty event mask the server delivers the event to the client that created the target
    // window.
    XSendEvent (display, (Window) target, False, NoEventMask, &event);
    if (connection.failedSinceLastCheck())
    {
        XDestroyWindow (display, self);
        return { SendStatus::noWindow, 0 };
    }

    SendResult result { SendStatus::timedOut, 0 };
    // A negative timeout counts as 0, which still checks once for a reply that has already
    // arrived.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, timeoutMs));
    for (;;)
    {
        // Drained before polling, because events Xlib has already read from the socket would not
        // wake poll.
        while (XPending (display) > 0)
        {
            XEvent reply {};
            XNextEvent (display, &reply);
            if (reply.type == ClientMessage && reply.xclient.window == self && reply.xclient.message_type == replyAtom && reply.xclient.format == 32
                && reply.xclient.data.l[1] == serial)
            {
                result = { SendStatus::replied, reply.xclient.data.l[0] };
                XDestroyWindow (display, self);
                return result;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd descriptor { ConnectionNumber (display), POLLIN, 0 };
        // Waits at most 100 ms a turn, so 250 ms without traffic is about 100, 100 and 50. The
        // result is not needed, as each turn checks both queue and deadline again.
        poll (&descriptor, 1, (int) std::min<long long> (left, 100));
    }
    XDestroyWindow (display, self);
    return result;
}

// True means that the requests raised no X error, not that the window manager has acted on them.
bool bringToFront (WindowId window)
{
    Connection connection;
    if (! connection || window == 0 || ! connection.windowExists ((Window) window))
        return false;
    auto* display = connection.get();

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = connection.atom ("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // a request from an application
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root window with these masks because that is where a window manager listens for
    // such requests.
    XSendEvent (display, connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XRaiseWindow (display, (Window) window);
    return ! connection.failedSinceLastCheck();
}
} // namespace windowmsg
