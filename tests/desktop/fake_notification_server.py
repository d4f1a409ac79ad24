#!/usr/bin/python3
"""A notification server for tests: owns org.freedesktop.Notifications on the bus at the
address given, and prints each Notify call as one JSON line on standard output. Ids count
up from 1; a call that replaces an id keeps it, as real servers do. Prints "ready" once it
owns the name. Usage: fake_notification_server.py BUS_ADDRESS"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        if replaces_id:
            notice_id = int(replaces_id)
        else:
            notice_id = self.next_id
            self.next_id += 1
        print(json.dumps({"app_name": str(app_name), "replaces_id": int(replaces_id), "app_icon": str(app_icon),
                          "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
                          "hints": {str(k): str(v) for k, v in hints.items()},
                          "expire_timeout": int(expire_timeout), "id": notice_id}), flush=True)
        return dbus.UInt32(notice_id)

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"]

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "tests", "1", "1.2")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    server = Server(bus)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
