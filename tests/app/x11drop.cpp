// Drops a file onto a window through the X server as a file manager does, by the XDND protocol
// (version 5): it owns XdndSelection, enters the window, moves to its middle proposing an action
// out of the ones it offers (XdndActionList), drops when the window accepts and hands the file's
// URI over when the window asks for it; it leaves when the window refuses. No pointer and no
// window manager take part: the window sees what any source's messages say.
//   x11drop WINDOW FILE PROPOSED OFFERED...
// PROPOSED and OFFERED are copy, move or link. Prints "status ACCEPTED ACTION", the window's last
// answer to the move, and after a drop "finished ACCEPTED ACTION", what it did; ACTION is the
// action's name or none. Exits with 2 when the window does not answer within 10 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <vector>

namespace {

constexpr long kVersion = 5;
constexpr int kBoundSeconds = 10;

struct Drop {
    Display* display = nullptr;
    Window source = 0;
    Window target = 0;
    std::string uriList;
    Atom uriType = 0;

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    void send(const char* type, long l1, long l2, long l3, long l4) const {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    }

    // Hands the URI list to a window that asks for it, refuses any other type.
    void answer(const XSelectionRequestEvent& request) const {
        XEvent reply;
        std::memset(&reply, 0, sizeof reply);
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = 0;
        if (request.target == uriType && request.property != 0) {
            XChangeProperty(display, request.requestor, request.property, uriType, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(uriList.data()),
                            int(uriList.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }

    // The next client message of `type`, answering selection requests meanwhile; false after
    // the bound.
    bool await(const char* type, XClientMessageEvent& message) const {
        const Atom wanted = atom(type);
        const int fd = ConnectionNumber(display);
        for (int waited = 0; waited < kBoundSeconds * 10;) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
                else if (event.type == ClientMessage && event.xclient.message_type == wanted) {
                    message = event.xclient;
                    return true;
                }
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            timeval tenth{0, 100000};
            if (select(fd + 1, &readable, nullptr, nullptr, &tenth) == 0)
                ++waited;
        }
        return false;
    }

    std::string actionName(long action) const {
        if (action == 0)
            return "none";
        char* name = XGetAtomName(display, Atom(action));
        std::string text = name ? name : "unknown";
        if (name)
            XFree(name);
        return text;
    }
};

Atom actionAtom(Display* display, const char* word) {
    if (std::strcmp(word, "copy") == 0)
        return XInternAtom(display, "XdndActionCopy", False);
    if (std::strcmp(word, "move") == 0)
        return XInternAtom(display, "XdndActionMove", False);
    if (std::strcmp(word, "link") == 0)
        return XInternAtom(display, "XdndActionLink", False);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 5) {
        (void)std::fprintf(stderr, "usage: x11drop WINDOW FILE PROPOSED OFFERED...\n");
        return 2;
    }
    Drop drop;
    drop.display = XOpenDisplay(nullptr);
    if (!drop.display) {
        (void)std::fprintf(stderr, "x11drop: cannot open the display\n");
        return 2;
    }
    drop.target = std::strtoul(argv[1], nullptr, 0);
    drop.uriList = std::string("file://") + argv[2] + "\r\n";
    drop.uriType = drop.atom("text/uri-list");
    const Atom proposed = actionAtom(drop.display, argv[3]);
    std::vector<Atom> offered;
    for (int i = 4; i < argc; ++i)
        offered.push_back(actionAtom(drop.display, argv[i]));
    if (proposed == 0 || std::find(offered.begin(), offered.end(), Atom(0)) != offered.end()) {
        (void)std::fprintf(stderr, "x11drop: the actions are copy, move or link\n");
        return 2;
    }

    const Window root = DefaultRootWindow(drop.display);
    drop.source = XCreateSimpleWindow(drop.display, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(drop.display, drop.source, drop.atom("XdndActionList"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(offered.data()),
                    int(offered.size()));
    const Atom selection = drop.atom("XdndSelection");
    XSetSelectionOwner(drop.display, selection, drop.source, CurrentTime);
    if (XGetSelectionOwner(drop.display, selection) != drop.source) {
        (void)std::fprintf(stderr, "x11drop: cannot own XdndSelection\n");
        return 2;
    }

    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(drop.display, drop.target, &attributes) ||
        !XTranslateCoordinates(drop.display, drop.target, root, attributes.width / 2,
                               attributes.height / 2, &x, &y, &child)) {
        (void)std::fprintf(stderr, "x11drop: no window %s\n", argv[1]);
        return 2;
    }

    drop.send("XdndEnter", kVersion << 24, long(drop.uriType), 0, 0);
    drop.send("XdndPosition", 0, (long(x) << 16) | long(y), CurrentTime, long(proposed));
    XClientMessageEvent status;
    if (!drop.await("XdndStatus", status)) {
        (void)std::fprintf(stderr, "x11drop: the window gave no status\n");
        return 2;
    }
    const bool accepted = (status.data.l[1] & 1) != 0;
    std::printf("status %d %s\n", accepted ? 1 : 0, drop.actionName(status.data.l[4]).c_str());
    if (!accepted) {
        drop.send("XdndLeave", 0, 0, 0, 0);
        XCloseDisplay(drop.display);
        return 0;
    }
    drop.send("XdndDrop", 0, CurrentTime, 0, 0);
    XClientMessageEvent finished;
    if (!drop.await("XdndFinished", finished)) {
        (void)std::fprintf(stderr, "x11drop: the window did not finish the drop\n");
        return 2;
    }
    std::printf("finished %d %s\n", (finished.data.l[1] & 1) != 0 ? 1 : 0,
                drop.actionName(finished.data.l[2]).c_str());
    XCloseDisplay(drop.display);
    return 0;
}
