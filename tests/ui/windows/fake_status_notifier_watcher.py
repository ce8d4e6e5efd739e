#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher for the tests.

Owns org.kde.StatusNotifierWatcher on the session bus and says a host is registered. Once an
item registers, it reads the item every 200 ms and writes what a tray would show to the file
named by the first argument (replaced whole each time), one field a line, name and value
separated by a tab: "service" and "path" of the item, its "id", "title", "icon" name and
"status", and "menu": the items of its menu as id:label, separated by "|" (separators as
id:-). A line "REGISTER" counts the registrations.
"""
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

RECORD = sys.argv[1]
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        self.registrations = 0

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        self.items = [(sender, path)]
        self.registrations += 1
        self.StatusNotifierItemRegistered(sender + path)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([s + p for s, p in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    def dump(self):
        if not self.items:
            return True
        service, path = self.items[0]
        lines = ["REGISTER\t%d" % self.registrations, "service\t" + service, "path\t" + path]
        try:
            item = self.bus.get_object(service, path)
            props = item.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
            for key, name in (("Id", "id"), ("Title", "title"), ("IconName", "icon"), ("Status", "status")):
                lines.append("%s\t%s" % (name, props.get(key, "")))
            menu = self.bus.get_object(service, props["Menu"])
            _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"),
                                       dbus_interface="com.canonical.dbusmenu")
            entries = []
            for child in layout[2]:
                ident, child_props = child[0], child[1]
                if child_props.get("type") == "separator":
                    entries.append("%d:-" % ident)
                elif child_props.get("visible", True):
                    entries.append("%d:%s" % (ident, child_props.get("label", "")))
            lines.append("menupath\t" + props["Menu"])
            lines.append("menu\t" + "|".join(entries))
        except dbus.DBusException as error:
            lines.append("error\t" + str(error).replace("\n", " "))
        with open(RECORD + ".new", "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        os.replace(RECORD + ".new", RECORD)
        return True


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
watcher = Watcher(bus)
name = dbus.service.BusName(WATCHER, bus)
GLib.timeout_add(200, watcher.dump)
GLib.MainLoop().run()
