"""Reads the window as a screen reader does, through AT-SPI, and checks what it is told.

Run by screen_reader_check.sh with the program started on a private session bus. With FILE, the
program has loaded FILE and its controls are read; with --cancel FIFO, a join into FIFO is held
and cancelled as a screen reader user cancels it. Exits non-zero,
naming each fault, when the window does not read as it shows.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

CHECK_BOXES = {"Space Pad", "Width", "Tran to", "Space", "Unix (LF)", "Append"}
BUTTONS = {"Join Lines", "InputFile", "OutputFile"}


def find_application(name, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def tree(application):
    return [(n, n.getRoleName(), n.name, n.description) for n in nodes(application)]


def cancel_held_join(fifo):
    """Joins into FIFO, whose reader reads nothing, presses Cancel while the write is held, and
    records what a screen reader is sent: the status line must be a notification, shown anew
    (what Orca speaks for a notification) with its text as its name."""
    application = find_application("Plaitrex")
    if application is None:
        print("FAIL: the program is not on the accessibility bus")
        return 1
    heard = []

    def hear(event):
        if event.source is not None and event.source.getRoleName() == "notification":
            heard.append((event.type, event.detail1, event.source.name))

    def find(role, name):
        return next((n for n in nodes(application)
                     if n is not None and n.getRoleName() == role and n.name == name), None)

    def start_join():
        output = find("text", "Output File Name")
        if output is None or find("push button", "Join Lines") is None:
            return True  # not loaded yet
        output.queryEditableText().setTextContents(fifo)
        find("push button", "Join Lines").queryAction().doAction(0)
        GLib.timeout_add(200, press_cancel)
        return False

    def press_cancel():
        cancel = find("push button", "Cancel")
        if cancel is None:
            return True  # the feedback waits its delay first
        cancel.queryAction().doAction(0)
        GLib.timeout_add(3000, pyatspi.Registry.stop)
        return False

    pyatspi.Registry.registerEventListener(
        hear, "object:state-changed:showing", "object:property-change:accessible-name")
    GLib.timeout_add(200, start_join)
    GLib.timeout_add(60000, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    shown = [name for kind, on, name in heard if kind == "object:state-changed:showing" and on]
    notices = [n.name for n in nodes(application)
               if n is not None and n.getRoleName() == "notification" and n.name]
    faults = []
    if not any(name.startswith("Join cancelled: ") for name in shown):
        faults.append(f"no notification was shown reading 'Join cancelled: ...'; heard {heard}")
    if not (len(notices) == 1 and notices[0].startswith("Join cancelled: ")):
        faults.append(f"the notifications read {notices}")
    for fault in faults:
        print("FAIL:", fault)
    return 1 if faults else 0


def main(path):
    faults = []
    application = find_application("Plaitrex")
    if application is None:
        print("FAIL: the program is not on the accessibility bus")
        return 1
    end = time.time() + 20
    while time.time() < end and not any(name == path for _, _, name, _ in tree(application)):
        time.sleep(0.2)
    seen = tree(application)
    boxes = {name: description for _, role, name, description in seen if role == "check box"}
    if set(boxes) != CHECK_BOXES:
        faults.append(f"check boxes read {sorted(boxes)}, not their captions")
    faults += [f"'{name}' has no description" for name, text in boxes.items() if not text]
    buttons = {name: node for node, role, name, _ in seen if role == "push button"}
    faults += [f"no button reads '{caption}'" for caption in BUTTONS - set(buttons)]
    if not any(role == "label" and name == path for _, role, name, _ in seen):
        faults.append(f"no label reads the loaded path {path}")
    if any(name.strip().startswith("1 2 3") for _, _, name, _ in seen):
        faults.append("the row numbers are read")
    # A join, pressed as a screen reader presses it: the counts then read with their numbers.
    if "Join Lines" in buttons:
        buttons["Join Lines"].queryAction().doAction(0)
        end = time.time() + 20
        while time.time() < end:
            texts = {name for _, role, name, _ in tree(application) if role == "text"}
            if "Lines In 2" in texts and "Lines Out 1" in texts:
                break
            time.sleep(0.2)
        else:
            faults.append(f"the counts read {sorted(texts)} after the join")
    for fault in faults:
        print("FAIL:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(cancel_held_join(sys.argv[2]) if sys.argv[1] == "--cancel" else main(sys.argv[1]))
