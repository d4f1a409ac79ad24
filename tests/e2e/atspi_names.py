#!/usr/bin/python3
# Prints what a screen reader is told about one application's text widgets, read
# through libatspi on the accessibility bus of the session bus in
# DBUS_SESSION_BUS_ADDRESS: one line per text widget, tab-separated, in the tree's
# order: its role, accessible name, description, and the names of what labels it.
# Usage: atspi_names.py PID; exit status 1 when no application of that PID is on the bus.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TEXT_ROLES = {Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.PARAGRAPH, Atspi.Role.DOCUMENT_TEXT}


def walk(node, out):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role() in TEXT_ROLES:
            labels = []
            for relation in child.get_relation_set():
                if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
                    labels += [relation.get_target(t).get_name() for t in range(relation.get_n_targets())]
            out.append("\t".join([child.get_role_name(), child.get_name(), child.get_description(), ",".join(labels)]))
        walk(child, out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        out = []
        walk(app, out)
        print("\n".join(out))
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
