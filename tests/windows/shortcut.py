#!/usr/bin/env python3
"""Prints what a shell link (.lnk) says of its target, one "field=value" a line:
  target=   the path its item list spells in UTF-16: the drive, then each name's long form
  unicode=  the LinkInfo's UTF-16 local path, where the link holds one
  working=  its working folder (UTF-16 in a Unicode link)
  ansi=     the LinkInfo's local path in the system's code page, its bytes as Latin-1
Usage: shortcut.py FILE.lnk"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
STRINGS = [(0x4, "name"), (0x8, "relative"), (0x10, "working"), (0x20, "arguments"),
           (0x40, "icon")]


def c_string(data, at):
    return data[at:data.index(b"\0", at)]


def utf16_string(data, at):
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def long_name(item):
    """The long name of a file or folder item: the UTF-16 name of its extension block, whose
    offset the item's last two bytes give."""
    block = struct.unpack_from("<H", item, len(item) - 2)[0]
    version = struct.unpack_from("<H", item, block + 2)[0]
    at = block + 20
    if version >= 7:
        at = block + 38 + (4 if version >= 8 else 0) + (4 if version >= 9 else 0)
    return utf16_string(item, at)


def item_list_path(data, at, end):
    parts = []
    while at < end:
        size = struct.unpack_from("<H", data, at)[0]
        if size == 0:
            break
        item = data[at:at + size]
        kind = item[2] & 0x70
        if kind == 0x20:  # a drive: "C:\" in ASCII
            parts.append(c_string(item, 3).decode("ascii").rstrip("\\"))
        elif kind == 0x30:  # a file or folder
            parts.append(long_name(item))
        at += size
    return "\\".join(parts)


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    data = open(sys.argv[1], "rb").read()
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    fields = {}
    if flags & HAS_ID_LIST:
        size = struct.unpack_from("<H", data, at)[0]
        fields["target"] = item_list_path(data, at + 2, at + 2 + size)
        at += 2 + size
    if flags & HAS_LINK_INFO:
        size, header = struct.unpack_from("<II", data, at)
        local = struct.unpack_from("<I", data, at + 16)[0]
        if local:
            fields["ansi"] = c_string(data, at + local).decode("latin-1")
        if header >= 0x24:
            local_unicode = struct.unpack_from("<I", data, at + 28)[0]
            if local_unicode:
                fields["unicode"] = utf16_string(data, at + local_unicode)
        at += size
    for flag, name in STRINGS:
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            width = 2 if flags & IS_UNICODE else 1
            text = data[at:at + count * width]
            # Wine counts the closing NUL too.
            fields[name] = text.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += count * width
    for name in ("target", "unicode", "working", "ansi"):
        if name in fields:
            print(f"{name}={fields[name]}")


main()
