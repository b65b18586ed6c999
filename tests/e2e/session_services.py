"""What a desktop session offers a tray program, as far as the tests need it:
a StatusNotifierWatcher (with a host registered, so that Qt chooses the
StatusNotifierItem tray) and a notification service that records every
Notify call. Both live on the session bus of the running session.

    /usr/bin/python3 session_services.py EVENT-LOG READY-FILE

Every event is appended to EVENT-LOG as one JSON object per line:
  {"event": "register", "service": ..., "sender": ..., "time": ...}
  {"event": "notify", "app_name": ..., "summary": ..., "body": ..., ...}
READY-FILE is written once both names are owned. Runs until SIGTERM/SIGINT.
GDBus answers Introspect (with the properties) and Properties.Get itself,
which is what Qt's check for a registered host reads.
"""
import json
import signal
import sys
import time

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg name="id" type="u" direction="in"/>
    </method>
    <method name="GetCapabilities">
      <arg name="capabilities" type="as" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed">
      <arg name="id" type="u"/>
      <arg name="reason" type="u"/>
    </signal>
    <signal name="ActionInvoked">
      <arg name="id" type="u"/>
      <arg name="action_key" type="s"/>
    </signal>
  </interface>
</node>
"""


class Services:
    def __init__(self, log_path):
        self.log = open(log_path, "a", encoding="utf-8")
        self.items = []
        self.next_id = 1
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def record(self, **event):
        event["time"] = time.monotonic()
        self.log.write(json.dumps(event) + "\n")
        self.log.flush()

    def watcher_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # An item may give its object path instead of a bus name; the bus
            # name is then the caller's.
            name = sender if service.startswith("/") else service
            self.items.append(name)
            self.record(event="register", service=service, sender=sender)
            conn.emit_signal(None, path, iface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (name,)))
        else:
            self.record(event="register-host", service=params.unpack()[0], sender=sender)
        invocation.return_value(None)

    def watcher_property(self, conn, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def notifications_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            nid = self.next_id
            self.next_id += 1
            self.record(event="notify", id=nid, sender=sender, app_name=app, replaces_id=replaces,
                        app_icon=icon, summary=summary, body=body, actions=list(actions),
                        hints=sorted(hints.keys()), expire_timeout=timeout)
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            self.record(event="close", id=params.unpack()[0], sender=sender)
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("e2e-recorder", "vivorizud-tests", "1", "1.2")))

    def own(self, name):
        # DO_NOT_QUEUE: fail at once instead of waiting behind another owner.
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "RequestName", GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                                   Gio.DBusCallFlags.NONE, 5000, None)
        if reply.unpack()[0] != 1:
            raise SystemExit(f"could not own {name} on the session bus")

    def start(self):
        watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        notifications = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", watcher, self.watcher_call, self.watcher_property,
                                 None)
        self.bus.register_object("/org/freedesktop/Notifications", notifications, self.notifications_call,
                                 None, None)
        self.own("org.kde.StatusNotifierWatcher")
        self.own("org.freedesktop.Notifications")


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: session_services.py EVENT-LOG READY-FILE")
    services = Services(sys.argv[1])
    services.start()
    loop = GLib.MainLoop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    with open(sys.argv[2], "w") as ready:
        ready.write(services.bus.get_unique_name() + "\n")
    loop.run()


if __name__ == "__main__":
    main()
