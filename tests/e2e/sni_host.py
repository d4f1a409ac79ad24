#!/usr/bin/python3
"""A StatusNotifierItem host for tests, on the session bus that DBUS_SESSION_BUS_ADDRESS
names (a private one), and the calls a host makes on a registered item.

  sni_host.py watch           owns org.kde.StatusNotifierWatcher with a host registered,
                              prints "ready", then one line per item registered, until ended
  sni_host.py items           the items registered so far, one per line
  sni_host.py menu ITEM       the labels of the item's menu (com.canonical.dbusmenu), one a
                              line, separators as "-", access-key underscores removed
  sni_host.py click ITEM LABEL    chooses the menu entry with that label
  sni_host.py activate ITEM   a click on the icon: Activate(0, 0)
  sni_host.py tooltip ITEM    the title of the item's tooltip

ITEM is what the item registered: a bus name, optionally followed by an object path.
Needs python3-dbus and python3-gi (the system's /usr/bin/python3).
"""
import sys

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"
TIMEOUT_S = 10

# Qt reads IsStatusNotifierHostRegistered through QDBusInterface, which learns the
# properties only from the introspection data.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/><arg name="values" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="data" type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, WATCHER_PATH)
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item may name itself by a path alone; it is then the sender's.
        entry = sender + service if service.startswith("/") else service
        self.items.append(entry)
        print(entry, flush=True)
        self.StatusNotifierItemRegistered(entry)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION


def watch():
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del watcher, name


def item_object(bus, item):
    service, _, path = item.partition("/")
    return bus.get_object(service, "/" + path if path else "/StatusNotifierItem")


def item_property(bus, item, name):
    return item_object(bus, item).Get(ITEM_INTERFACE, name, dbus_interface=PROPERTIES, timeout=TIMEOUT_S)


def menu_entries(bus, item):
    """(id, label) of each entry of the item's menu, in order; label "-" for a separator."""
    path = item_property(bus, item, "Menu")
    service = item.partition("/")[0]
    menu = bus.get_object(service, path)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU_INTERFACE,
                               timeout=TIMEOUT_S)
    entries = []
    for child in layout[2]:
        entry_id, props = child[0], child[1]
        if not props.get("visible", True):
            continue
        if props.get("type", "") == "separator":
            entries.append((entry_id, "-"))
        else:
            entries.append((entry_id, str(props.get("label", "")).replace("_", "")))
    return entries


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    command = argv[1]
    if command == "watch":
        watch()
        return 0
    bus = dbus.SessionBus()
    if command == "items":
        watcher = bus.get_object(WATCHER, WATCHER_PATH)
        for item in watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES):
            print(item)
        return 0
    if command == "menu" and len(argv) == 3:
        for _, label in menu_entries(bus, argv[2]):
            print(label)
        return 0
    if command == "click" and len(argv) == 4:
        matches = [entry_id for entry_id, label in menu_entries(bus, argv[2]) if label == argv[3]]
        if len(matches) != 1:
            print("sni_host.py: %d entries labelled %r" % (len(matches), argv[3]), file=sys.stderr)
            return 1
        service = argv[2].partition("/")[0]
        menu = bus.get_object(service, item_property(bus, argv[2], "Menu"))
        menu.Event(matches[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface=MENU_INTERFACE, timeout=TIMEOUT_S)
        return 0
    if command == "activate" and len(argv) == 3:
        item_object(bus, argv[2]).Activate(0, 0, dbus_interface=ITEM_INTERFACE, timeout=TIMEOUT_S)
        return 0
    if command == "tooltip" and len(argv) == 3:
        tooltip = item_property(bus, argv[2], "ToolTip")
        print(str(tooltip[2]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
