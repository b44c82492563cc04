// Pings an X11 window the way a window manager does (_NET_WM_PING) and waits for its answer on the
// root window. Exit status 0 once answered, 1 when no answer came within the bound.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: x11ping WINDOW_ID BOUND_SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        (void)std::fprintf(stderr, "x11ping: cannot open the display\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const long boundMs = std::strtol(argv[2], nullptr, 10) * 1000;
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer goes to the root window, to whoever listens there.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const long stamp = std::time(nullptr) & 0x7fffffff;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = long(window);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        while (XPending(display)) {
            XEvent answer{};
            XNextEvent(display, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                Atom(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == stamp &&
                Window(answer.xclient.data.l[2]) == window) {
                XCloseDisplay(display);
                return 0;
            }
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long spent =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= boundMs)
            break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(boundMs - spent));
    }
    (void)std::fprintf(stderr, "x11ping: no answer within %s s\n", argv[2]);
    XCloseDisplay(display);
    return 1;
}
