// Times a program from its start until the X server maps its main window and until the window's
// first picture is drawn into it (the DAMAGE extension reports the first drawing), then closes
// it; a bare Qt window of the same size (BARE) is started the same way, in turn with it.
// Usage: startup_probe PROGRAM TITLE BARE [REPETITIONS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool titled(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

void askToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

struct Start {
    double shown = 0;
    double painted = 0;
    int width = 0;
    int height = 0;
};

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts argv, waits for its window titled `title` to be mapped and drawn into, closes it.
bool timeStart(Display* display, int damageEvent, const std::vector<std::string>& argv,
               const char* title, Start& result) {
    XSync(display, True);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the child of a fork has this one thread
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execv(args[0], args.data());
        _exit(127);
    }
    // Every window the program makes is watched from its creation, so that no drawing is missed
    // between the map and the watch.
    std::vector<Damage> damages;
    Window shown = 0;
    bool painted = false;
    while (!painted) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify)
            damages.push_back(
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty));
        else if (event.type == MapNotify && !shown && titled(display, event.xmap.window, title)) {
            shown = event.xmap.window;
            result.shown = since(start);
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (shown && notify.drawable == shown) {
                result.painted = since(start);
                painted = true;
            }
            XDamageSubtract(display, notify.damage, None, None);
        }
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, shown, &attributes);
    result.width = attributes.width;
    result.height = attributes.height;
    for (Damage damage : damages)
        XDamageDestroy(display, damage);
    askToClose(display, shown);
    int status = 0;
    waitpid(child, &status, 0);
    // Events of windows that are gone.
    XSync(display, True);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        (void)std::fprintf(stderr, "startup_probe: %s did not end cleanly\n", argv[0].c_str());
        return false;
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        (void)std::fprintf(stderr, "usage: startup_probe PROGRAM TITLE BARE [REPETITIONS]\n");
        return 2;
    }
    const int repetitions = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        (void)std::fprintf(stderr, "startup_probe: no X display\n");
        return 1;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        (void)std::fprintf(stderr, "startup_probe: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::vector<double> shown, painted, bareShown, barePainted;
    for (int i = 0; i <= repetitions; ++i) { // the first of each warms the caches
        Start program;
        if (!timeStart(display, damageEvent, {argv[1]}, argv[2], program))
            return 1;
        Start bare;
        if (!timeStart(display, damageEvent,
                       {argv[3], std::to_string(program.width), std::to_string(program.height)},
                       "bare window", bare))
            return 1;
        if (i > 0) {
            shown.push_back(program.shown);
            painted.push_back(program.painted);
            bareShown.push_back(bare.shown);
            barePainted.push_back(bare.painted);
        }
    }
    std::printf("| %-36s | %10.3f s | %10.3f s | %6.2f | bare Qt window, median of %d starts\n",
                "start-up until window painted", median(painted), median(barePainted),
                median(painted) / median(barePainted), repetitions);
    std::printf("| %-36s | %10.3f s | %10.3f s | %6.2f | (for the record)\n",
                "start-up until window shown", median(shown), median(bareShown),
                median(shown) / median(bareShown));
    XCloseDisplay(display);
    return 0;
}
