#!/usr/bin/python3
"""Prints the accessibility tree of the running application named by the first argument, as a
screen reader sees it over AT-SPI: one object a line, indented by depth, "[role] name"."""
import sys
import time

import pyatspi


def walk(node, depth, out):
    out.append("%s[%s] %s" % ("  " * depth, node.getRoleName(), node.name or ""))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    wanted = sys.argv[1].lower()
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and (app.name or "").lower() == wanted:
                out = []
                walk(app, 0, out)
                print("\n".join(out))
                return 0
        time.sleep(0.2)
    return 1


sys.exit(main())
