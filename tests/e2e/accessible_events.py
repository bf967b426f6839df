#!/usr/bin/env python3
"""Records the focus and selection events an application sends over AT-SPI, as a screen reader hears
them: one line per event, "<event type>|<window name>|<role>|<name>", into OUTPUT, until killed.

    accessible_events.py APPLICATION OUTPUT
"""
import signal
import sys

import pyatspi

application, output = sys.argv[1], sys.argv[2]
out = open(output, "w", buffering=1)


def window_of(accessible):
    node = accessible
    for _ in range(50):
        parent = node.parent
        if parent is None or parent.getRole() == pyatspi.ROLE_APPLICATION:
            return node
        node = parent
    return node


def on_event(event):
    try:
        source = event.source
        if source.getApplication().name != application:
            return
        if event.type.startswith("object:state-changed") and not event.detail1:
            return
        window = window_of(source)
        out.write("%s|%s|%s|%s\n" % (event.type, window.name, source.getRoleName(), source.name))
    except Exception:  # a source gone meanwhile
        pass


signal.signal(signal.SIGTERM, lambda *_: (out.close(), sys.exit(0)))
for kind in ("object:state-changed:focused", "object:selection-changed", "object:active-descendant-changed",
             "focus:"):
    pyatspi.Registry.registerEventListener(on_event, kind)
out.write("listening\n")
pyatspi.Registry.start()
