// The receiving side of a digital audio workstation, for the tests of the
// window-message layer and of spotting: opens windows with the classes and
// titles given, answers every data message (ORVANTA_WINDOW_DATA) and, as
// a stand-in window manager, records activation requests.
//
//   orvanta-spot-peer --out FOLDER [--window CLASS TITLE]... [--child CLASS TITLE]...
//                     [--reply N] [--silent] [--wm]
//
// --window opens a top-level window, --child a child of the last one.
// Message k (from 1) is written to FOLDER/message-k (its bytes, as read from
// the sender's property) and FOLDER/message-k.info ("word=W length=L");
// it is answered with N (default 1) unless --silent. With --wm every
// _NET_ACTIVE_WINDOW request is appended to FOLDER/activated as the window
// id in decimal. FOLDER/ready appears once every window exists.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct WindowRequest
{
    std::string windowClass, title;
    bool child = false;
};

void writeFile (const std::string& path, const std::string& bytes)
{
    const auto temporary = path + ".part";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), (std::streamsize) bytes.size());
    }
    std::rename (temporary.c_str(), path.c_str());
}

Window openWindow (Display* display, Window parent, const WindowRequest& request)
{
    const Window window = XCreateSimpleWindow (display, parent, 0, 0, 200, 100, 0, 0, 0);
    std::string wmClass = request.windowClass;
    wmClass.push_back ('\0');
    wmClass += request.windowClass;
    wmClass.push_back ('\0');
    XChangeProperty (display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace, (const unsigned char*) wmClass.data(), (int) wmClass.size());
    XChangeProperty (display, window, XInternAtom (display, "_NET_WM_NAME", False), XInternAtom (display, "UTF8_STRING", False), 8, PropModeReplace,
                     (const unsigned char*) request.title.data(), (int) request.title.size());
    XChangeProperty (display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, (const unsigned char*) request.title.data(), (int) request.title.size());
    XMapWindow (display, window);
    return window;
}
} // namespace

int main (int argc, char** argv)
{
    std::string out;
    std::vector<WindowRequest> requests;
    long replyValue = 1;
    bool silent = false, actAsWindowManager = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if ((arg == "--window" || arg == "--child") && i + 2 < argc)
        {
            requests.push_back ({ argv[i + 1], argv[i + 2], arg == "--child" });
            i += 2;
        }
        else if (arg == "--reply" && i + 1 < argc)
            replyValue = std::strtol (argv[++i], nullptr, 10);
        else if (arg == "--silent")
            silent = true;
        else if (arg == "--wm")
            actAsWindowManager = true;
        else
        {
            std::fprintf (stderr, "unknown argument: %s\n", arg.c_str());
            return 2;
        }
    }
    if (out.empty())
        return 2;

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 3;
    const Window root = DefaultRootWindow (display);
    const Atom dataAtom = XInternAtom (display, "ORVANTA_WINDOW_DATA", False);
    const Atom replyAtom = XInternAtom (display, "ORVANTA_WINDOW_DATA_REPLY", False);
    const Atom activeAtom = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);

    // Only one client may take the window-manager role; a peer that has
    // just ended may still hold it for a moment, so the request is repeated.
    if (actAsWindowManager)
    {
        static bool refused = false;
        auto* previous = XSetErrorHandler (
            [] (Display*, XErrorEvent* error)
            {
            if (error->error_code == BadAccess)
                refused = true;
            return 0;
        });
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            refused = false;
            XSelectInput (display, root, SubstructureRedirectMask);
            XSync (display, False);
            if (! refused)
                break;
            timespec pause { 0, 100 * 1000 * 1000 };
            nanosleep (&pause, nullptr);
        }
        XSetErrorHandler (previous);
        if (refused)
            return 4;
    }

    // From here on the peer acts on windows of other clients (the map and
    // configure requests it grants as the window manager, a sender's
    // property), which may be gone by the time the server gets to the
    // request. Xlib's default handler would end the peer, and its windows
    // with it, on the first such error: they are ignored instead.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    Window lastTop = root;
    for (const auto& request : requests)
    {
        const auto window = openWindow (display, request.child ? lastTop : root, request);
        if (! request.child)
            lastTop = window;
    }
    XSync (display, False);
    writeFile (out + "/ready", "ready\n");

    int received = 0;
    for (;;)
    {
        XEvent event {};
        XNextEvent (display, &event);
        if (event.type == MapRequest)
        {
            XMapWindow (display, event.xmaprequest.window);
            continue;
        }
        if (event.type == ConfigureRequest)
        {
            XWindowChanges changes {};
            changes.x = event.xconfigurerequest.x;
            changes.y = event.xconfigurerequest.y;
            changes.width = event.xconfigurerequest.width;
            changes.height = event.xconfigurerequest.height;
            XConfigureWindow (display, event.xconfigurerequest.window, (unsigned int) event.xconfigurerequest.value_mask, &changes);
            continue;
        }
        if (event.type != ClientMessage)
            continue;

        if (event.xclient.message_type == activeAtom)
        {
            std::ofstream log (out + "/activated", std::ios::app);
            log << event.xclient.window << "\n";
            continue;
        }
        if (event.xclient.message_type != dataAtom || event.xclient.format != 32)
            continue;

        const auto sender = (Window) event.xclient.data.l[0];
        const auto property = (Atom) event.xclient.data.l[3];
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string bytes;
        if (XGetWindowProperty (display, sender, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            bytes.assign ((const char*) data, count);
            XFree (data);
        }

        ++received;
        const auto base = out + "/message-" + std::to_string (received);
        writeFile (base, bytes);
        writeFile (base + ".info",
                   "word=" + std::to_string ((unsigned long) event.xclient.data.l[1]) + " length=" + std::to_string (event.xclient.data.l[2]) + "\n");

        if (silent)
            continue;
        XEvent reply {};
        reply.xclient.type = ClientMessage;
        reply.xclient.window = sender;
        reply.xclient.message_type = replyAtom;
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = replyValue;
        reply.xclient.data.l[1] = event.xclient.data.l[4];
        XSendEvent (display, sender, False, NoEventMask, &reply);
        XFlush (display);
    }
}
