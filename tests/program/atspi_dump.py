#!/usr/bin/python3
"""Prints the accessibility tree of the running application named by the first argument, as a
screen reader sees it over AT-SPI: one object a line, indented by depth, "[role] name".

  atspi_dump.py APP                       the whole application
  atspi_dump.py APP MENU ITEM WINDOW      activates the menu item ITEM of the menu MENU the way a
                                          screen reader does (its "click" action, no pointer and no
                                          keys) and prints the top-level window named WINDOW once
                                          it is there

A table cell line also gives the cell's row and column ("[table cell] (2,1) OK"), and an object
that is selected or focused says so at the end ("{selected}", "{focused}")."""
import sys
import time

import pyatspi


def marks(node):
    states = node.getState()
    found = [name for state, name in ((pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_FOCUSED, "focused"))
             if states.contains(state)]
    return " {%s}" % ",".join(found) if found else ""


def position(node):
    if node.getRole() != pyatspi.ROLE_TABLE_CELL:
        return ""
    try:
        table = node.parent.queryTable()
    except NotImplementedError:
        return ""
    index = node.getIndexInParent()
    return "(%d,%d) " % (table.getRowAtIndex(index), table.getColumnAtIndex(index))


def walk(node, depth, out):
    out.append("%s[%s] %s%s%s" % ("  " * depth, node.getRoleName(), position(node), node.name or "", marks(node)))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, out)


def find_application(wanted, deadline):
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and (app.name or "").lower() == wanted:
                return app
        time.sleep(0.2)
    return None


def find(node, role, name):
    if node.getRole() == role and (node.name or "") == name:
        return node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def activate(app, menu_name, item_name):
    menu = find(app, pyatspi.ROLE_MENU, menu_name)
    if menu is None:
        print("no menu %r" % menu_name, file=sys.stderr)
        return False
    item = find(menu, pyatspi.ROLE_MENU_ITEM, item_name)
    if item is None:
        print("no menu item %r in %r" % (item_name, menu_name), file=sys.stderr)
        return False
    action = item.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == "click":
            return action.doAction(index)
    print("menu item %r has no click action" % item_name, file=sys.stderr)
    return False


def window(app, name):
    for index in range(app.childCount):
        child = app.getChildAtIndex(index)
        if child is not None and (child.name or "") == name:
            return child
    return None


def main():
    deadline = time.monotonic() + 20
    wanted = sys.argv[1].lower()
    app = find_application(wanted, deadline)
    if app is None:
        return 1
    if len(sys.argv) == 5 and sys.argv[2] == "--activate":
        return 0 if activate(app, sys.argv[3], sys.argv[4]) else 1
    root = app
    if len(sys.argv) == 4 and sys.argv[2] == "--window":
        root = window(app, sys.argv[3])
        if root is None:
            print("no window %r" % sys.argv[3], file=sys.stderr)
            return 1
    out = []
    walk(root, 0, out)
    print("\n".join(out))
    return 0


sys.exit(main())
