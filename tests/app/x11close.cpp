// Asks X11 windows to close the way a window manager's close box does (WM_DELETE_WINDOW). Only
// windows that take part in that protocol are asked; the toolkit's helper windows are skipped.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>

namespace {

bool speaksDeleteWindow(Display* display, Window window, Atom deleteWindow) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display, window, &protocols, &count))
        return false;
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || protocols[i] == deleteWindow;
    XFree(protocols);
    return found;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: x11close WINDOW_ID...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        (void)std::fprintf(stderr, "x11close: cannot open the display\n");
        return 1;
    }
    const Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    int asked = 0;
    for (int i = 1; i < argc; ++i) {
        const Window window = std::strtoul(argv[i], nullptr, 0);
        if (!speaksDeleteWindow(display, window, deleteWindow))
            continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocolsAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        if (XSendEvent(display, window, False, NoEventMask, &event))
            ++asked;
    }
    XSync(display, False);
    XCloseDisplay(display);
    if (asked == 0)
        (void)std::fprintf(stderr, "x11close: none of the windows takes WM_DELETE_WINDOW\n");
    return asked > 0 ? 0 : 1;
}
