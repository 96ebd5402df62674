#!/usr/bin/env python3
"""close_window.py TITLE [SECONDS]: waits up to SECONDS (default 30) for a
window whose title contains TITLE on the X display, then asks it to close
as a window manager does when its close button is pressed (a
WM_DELETE_WINDOW message). Exit status 0 when asked, 1 when no such window
appeared. With --wait-only it only waits for the window."""
import sys
import time

from Xlib import X, display, protocol


def titled(window, text, names):
    try:
        for atom in names:
            prop = window.get_full_property(atom, X.AnyPropertyType)
            if prop is not None:
                value = prop.value
                title = value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
                if text in title:
                    return window
        for child in window.query_tree().children:
            found = titled(child, text, names)
            if found is not None:
                return found
    except Exception:  # a window that went away while we looked
        return None
    return None


def main(argv):
    wait_only = "--wait-only" in argv
    words = [a for a in argv[1:] if a != "--wait-only"]
    text = words[0]
    seconds = float(words[1]) if len(words) > 1 else 30.0
    screen = display.Display()
    names = [screen.intern_atom("_NET_WM_NAME"), screen.intern_atom("WM_NAME")]
    deadline = time.time() + seconds
    window = None
    while window is None and time.time() < deadline:
        window = titled(screen.screen().root, text, names)
        if window is None:
            time.sleep(0.2)
    if window is None:
        print("close_window: no window titled %r appeared" % text, file=sys.stderr)
        return 1
    if wait_only:
        return 0
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    screen.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
