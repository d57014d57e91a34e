// Stands in for system services that have hung, on a test's private system bus (the one that
// DBUS_SYSTEM_BUS_ADDRESS names): owns each bus name given as an argument, prints "owned", and
// from then on takes every message off the bus without ever answering one. Callers wait for
// their replies until their own time-outs; it ends when the bus goes.

#include <dbus/dbus.h>

#include <cstdio>

int main(int argc, char** argv) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!bus) {
        std::fprintf(stderr, "cannot reach the bus: %s\n", error.message);
        return 1;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    for (int i = 1; i < argc; ++i) {
        const int owned = dbus_bus_request_name(bus, argv[i], DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
        if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            std::fprintf(stderr, "cannot own %s: %s\n", argv[i],
                         dbus_error_is_set(&error) ? error.message : "taken");
            return 1;
        }
    }
    std::printf("owned\n");
    std::fflush(stdout);
    // Messages are taken off without dispatching them, so not even the bus's standard
    // interfaces (Peer, Introspectable) get an answer.
    while (dbus_connection_read_write(bus, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            dbus_message_unref(message);
        }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return 0;
}
