// Reads what the X server shows of a window, as a person sees it.
//   x11grab WINDOW FILE     writes the window's client area, as the screen holds it, as a PNG
//   x11grab --diff A B      prints how many pixels of two such files differ; 0 exits with 0
//   x11grab --count FILE RRGGBB   prints how many pixels of such a file have that colour
// Qt before X11, whose macros (Status, None) clash with Qt's names.
#include <QImage>
#include <QRect>
#include <QString>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int diff(const char* first, const char* second) {
    const QImage a(QString::fromLocal8Bit(first));
    const QImage b(QString::fromLocal8Bit(second));
    if (a.isNull() || b.isNull()) {
        (void)std::fprintf(stderr, "x11grab: cannot read %s or %s\n", first, second);
        return 2;
    }
    if (a.size() != b.size()) {
        std::printf("size %dx%d against %dx%d\n", a.width(), a.height(), b.width(), b.height());
        return 1;
    }
    long differing = 0;
    QRect where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
    if (differing == 0) {
        std::printf("0\n");
        return 0;
    }
    std::printf("%ld pixels differ within x %d-%d, y %d-%d\n", differing, where.left(),
                where.right(), where.top(), where.bottom());
    return 1;
}

int count(const char* file, const char* colourText) {
    const QImage picture(QString::fromLocal8Bit(file));
    if (picture.isNull()) {
        (void)std::fprintf(stderr, "x11grab: cannot read %s\n", file);
        return 2;
    }
    const QRgb colour = qRgb(0, 0, 0) | QRgb(std::strtoul(colourText, nullptr, 16));
    long found = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == colour)
                ++found;
    std::printf("%ld\n", found);
    return 0;
}

int grab(const char* windowText, const char* path) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        (void)std::fprintf(stderr, "x11grab: cannot open the display\n");
        return 2;
    }
    const Window window = std::strtoul(windowText, nullptr, 0);
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0;
    int y = 0;
    const Window root = DefaultRootWindow(display);
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
        (void)std::fprintf(stderr, "x11grab: no window %s\n", windowText);
        return 2;
    }
    // From the root window: what the screen shows there, other windows in front included.
    XImage* image = XGetImage(display, root, x, y, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        (void)std::fprintf(stderr, "x11grab: the window is not on the screen\n");
        return 2;
    }
    QImage picture(image->width, image->height, QImage::Format_RGB32);
    for (int py = 0; py < image->height; ++py)
        for (int px = 0; px < image->width; ++px) {
            const unsigned long pixel = XGetPixel(image, px, py);
            picture.setPixel(px, py,
                             qRgb(int((pixel & image->red_mask) >> 16),
                                  int((pixel & image->green_mask) >> 8),
                                  int(pixel & image->blue_mask)));
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!picture.save(QString::fromLocal8Bit(path), "PNG")) {
        (void)std::fprintf(stderr, "x11grab: cannot write %s\n", path);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--diff") == 0)
        return diff(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0)
        return count(argv[2], argv[3]);
    if (argc == 3)
        return grab(argv[1], argv[2]);
    (void)std::fprintf(
        stderr,
        "usage: x11grab WINDOW FILE | x11grab --diff FIRST SECOND | x11grab --count FILE RRGGBB\n");
    return 2;
}
