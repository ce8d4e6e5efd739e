#!/usr/bin/python3
"""A stand-in desktop notification service for the tests.

Owns org.freedesktop.Notifications on the session bus and appends one line per call to
the file named by the first argument, fields separated by tabs. A Notify call writes the
id it answers, the id it replaces (0 for a new notification), summary, body, expire
timeout, whether an image came with it, the application's name, its icon name and the
hints "urgency" (- when missing), "desktop-entry" and "category"; a notification shown
again under its id is updated in place, as a desktop does. A CloseNotification call writes "CLOSE" and the id.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

RECORD = sys.argv[1]


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 1

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout):
        if replaces_id:
            answer = replaces_id
        else:
            answer = self.next_id
            self.next_id += 1
        with open(RECORD, "a", encoding="utf-8") as out:
            image = any(k in hints for k in ("image-data", "image_data", "icon_data"))
            # A body of several lines is kept on one line of the record.
            text = body.replace("\n", "\\n")
            urgency = int(hints["urgency"]) if "urgency" in hints else "-"
            out.write("%d\t%d\t%s\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n" % (
                answer, replaces_id, summary, text, timeout, image, app_name, icon, urgency,
                hints.get("desktop-entry", ""), hints.get("category", "")))
        return answer

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        with open(RECORD, "a", encoding="utf-8") as out:
            out.write("CLOSE\t%d\n" % notification_id)

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "vornelstead-tests", "1", "1.2")


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
service = Notifications(bus)
GLib.MainLoop().run()
