#!/usr/bin/python3
"""A stand-in desktop notification service for the tests.

Owns org.freedesktop.Notifications on the session bus and appends one line per call to
the file named by the first argument, fields separated by tabs. A Notify call writes the
id it answers, the id it replaces (0 for a new notification), summary, body, expire
timeout, whether an image came with it, the application's name, its icon name and the
hints "urgency" (- when missing), "desktop-entry" and "category"; a notification shown
again under its id is updated in place, as a desktop does. A CloseNotification call writes "CLOSE" and the id.

With "--actions" after the file it offers buttons (the capability "actions"), and each Notify line
ends with one more field, the buttons as key=label separated by "|". A test presses a button with
the method Press (id, key) of the interface "test.Notifications" on "/test", and dismisses a
notification as a user does with Dismiss (id): the service then sends ActionInvoked and
NotificationClosed as a desktop does. "--record-actions" records the buttons without offering them.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

RECORD = sys.argv[1]
ACTIONS = "--actions" in sys.argv[2:]
RECORD_ACTIONS = ACTIONS or "--record-actions" in sys.argv[2:]
INTERFACE = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 1
        self.shown = set()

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
            line = "%d\t%d\t%s\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s" % (
                answer, replaces_id, summary, text, timeout, image, app_name, icon, urgency,
                hints.get("desktop-entry", ""), hints.get("category", ""))
            if RECORD_ACTIONS:
                pairs = ["%s=%s" % (actions[i], actions[i + 1]) for i in range(0, len(actions) - 1, 2)]
                line += "\t" + "|".join(pairs)
            out.write(line + "\n")
        self.shown.add(answer)
        return answer

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"] if ACTIONS else ["body"]

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        with open(RECORD, "a", encoding="utf-8") as out:
            out.write("CLOSE\t%d\n" % notification_id)
        if notification_id in self.shown:
            self.shown.discard(notification_id)
            self.NotificationClosed(notification_id, 3)

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "vornelstead-tests", "1", "1.2")


class Controls(dbus.service.Object):
    """What a user does with a notification on the desktop."""

    def __init__(self, bus, notifications):
        super().__init__(bus, "/test")
        self.notifications = notifications

    @dbus.service.method("test.Notifications", in_signature="us", out_signature="")
    def Press(self, notification_id, action_key):
        with open(RECORD, "a", encoding="utf-8") as out:
            out.write("PRESS\t%d\t%s\n" % (notification_id, action_key))
        self.notifications.ActionInvoked(notification_id, action_key)
        # A desktop takes a notification away once one of its buttons was pressed.
        self.Dismiss(notification_id)

    @dbus.service.method("test.Notifications", in_signature="u", out_signature="")
    def Dismiss(self, notification_id):
        self.notifications.shown.discard(notification_id)
        self.notifications.NotificationClosed(notification_id, 2)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
service = Notifications(bus)
controls = Controls(bus, service)
GLib.MainLoop().run()
