"""Reads the window as a screen reader does, through AT-SPI, and checks what it is told.

Run by screen_reader_check.sh with the program started on a private session bus; the program
has loaded FILE. Exits non-zero, naming each fault, when a control does not read as it shows.
"""
import sys
import time

import pyatspi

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
    sys.exit(main(sys.argv[1]))
