# What a screen reader reads of the running program through AT-SPI (pyatspi), for
# tests/app/accessibility.sh:
#   accessibility.py windows           the program's windows, "role|name" each
#   accessibility.py about             the About window's pictures and its link
#   accessibility.py strips            the progress bars, "panel|name|value" each
#   accessibility.py listen FILE STOP  records focus and value events into FILE, one
#                                      "event|role|name|value|panel" each, until the file STOP
#                                      exists
import sys
import time

import pyatspi
from gi.repository import GLib


def program():
    # The bus registers the program a little after its window shows.
    for _ in range(200):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Songshift":
                return app
        time.sleep(0.1)
    sys.exit("accessibility.py: the program is not on the accessibility bus")


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def value_of(node):
    try:
        return str(int(node.queryValue().currentValue))
    except NotImplementedError:
        return ""


def windows():
    app = program()
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        print(f"{window.getRoleName()}|{window.name}")


def about():
    app = program()
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window.getRoleName() != "dialog":
            continue
        for node in descendants(window):
            role = node.getRoleName()
            if role == "image":
                print(f"image|{node.name}")
            elif role == "link":
                focusable = node.getState().contains(pyatspi.STATE_FOCUSABLE)
                action = node.queryAction()
                actions = [action.getName(i) for i in range(action.nActions)]
                print(f"link|{node.name}|{'focusable' if focusable else 'not focusable'}|"
                      f"{'press' if 'Press' in actions or 'press' in actions else 'no press'}")


def strips():
    app = program()
    for node in descendants(app):
        if node.getRoleName() == "progress bar":
            print(f"{node.parent.name}|{node.name}|{value_of(node)}")


def listen(path, stop):
    program()
    out = open(path, "w", encoding="utf-8")

    def heard(event):
        source = event.source
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return
        # A name read here may lag behind its own change, which comes as an event of its own;
        # the panel a strip lies in names it for sure.
        panel = source.parent.name if source.parent is not None else ""
        out.write(f"{event.type}|{source.getRoleName()}|{source.name}|{value_of(source)}|"
                  f"{panel}\n")
        out.flush()

    pyatspi.Registry.registerEventListener(
        heard, "object:state-changed:focused", "object:property-change:accessible-value")

    def stopped():
        try:
            open(stop).close()
        except FileNotFoundError:
            return True
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add(100, stopped)
    out.write("listening\n")
    out.flush()
    pyatspi.Registry.start()


if __name__ == "__main__":
    {"windows": windows, "about": about, "strips": strips,
     "listen": lambda: listen(sys.argv[2], sys.argv[3])}[sys.argv[1]]()
