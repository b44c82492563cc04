#!/usr/bin/python3
# What the X server shows of a window's area, as a person sees it (other windows over it included):
#   screengrab.py WINDOW FILE   writes it as raw pixels, after a line with its geometry
#   screengrab.py --cover WINDOW   lays a window of another program over it and says "covered";
#                                  takes it away at the next line or the end of its input and
#                                  says "uncovered"
import ctypes
import sys


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_int, ctypes.c_int] + [ctypes.c_void_p] * 3

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("screengrab: no X display")
cover = sys.argv[1] == "--cover"
window = int(sys.argv[2 if cover else 1], 0)
root = x11.XDefaultRootWindow(display)
r, child = ctypes.c_ulong(), ctypes.c_ulong()
x, y, rx, ry = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
if not x11.XGetGeometry(display, window, ctypes.byref(r), ctypes.byref(x), ctypes.byref(y),
                        ctypes.byref(w), ctypes.byref(h), ctypes.byref(border),
                        ctypes.byref(depth)):
    sys.exit("screengrab: no window %s" % sys.argv[1])
x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(rx), ctypes.byref(ry),
                          ctypes.byref(child))
if cover:
    class Attributes(ctypes.Structure):
        _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                    ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                    ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                    ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                    ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                    ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                    ("cursor", ctypes.c_ulong)]
    x11.XCreateWindow.restype = ctypes.c_ulong
    x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                                  ctypes.c_void_p]
    for name in ("XMapRaised", "XDestroyWindow"):
        getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    # Override-redirect and of a plain colour: no window manager moves it, no focus changes,
    # and its own picture stays where it lay unless the window under it paints again.
    attributes = Attributes(background_pixel=0xFF00FF, override_redirect=1)
    CWBackPixel, CWOverrideRedirect = 1 << 1, 1 << 9
    inside = x11.XCreateWindow(display, root, rx.value + w.value // 4, ry.value + h.value // 4,
                               w.value // 2, h.value // 2, 0, 0, 1, None,
                               CWBackPixel | CWOverrideRedirect, ctypes.byref(attributes))
    x11.XMapRaised(display, inside)
    x11.XSync(display, 0)
    print("covered", flush=True)
    sys.stdin.readline()
    x11.XDestroyWindow(display, inside)
    x11.XSync(display, 0)
    print("uncovered", flush=True)
    sys.exit(0)
image = x11.XGetImage(display, root, rx.value, ry.value, w.value, h.value, 0xFFFFFFFF, 2)
if not image:
    sys.exit("screengrab: the window's area could not be read")
size = image.contents.bytes_per_line * image.contents.height
with open(sys.argv[2], "wb") as out:
    out.write(b"%dx%d+%d+%d\n" % (w.value, h.value, rx.value, ry.value))
    out.write(ctypes.string_at(image.contents.data, size))
