# Reads brixelbuilder through the accessibility bus as a screen reader does: starts the program,
# pauses it, and checks the board's text against vexo's rows, the current line and the announcement.
import re
import sys
import time

import pyatspi

TIMEOUT = 60


def dump(node, depth=0, out=None):
    """The tree below node, one line per object: role, name, description."""
    out = [] if out is None else out
    if node is None or len(out) > 3000:
        return out
    try:
        out.append("  " * depth + "%s %r %r" % (node.getRoleName(), node.name, node.description[:60]))
        for child in node:
            dump(child, depth + 1, out)
    except Exception as e:
        out.append("  " * depth + "(%s)" % e)
    return out


def fail(text):
    print("FEHLER: " + text)
    app = None
    try:
        app = application()
    except Exception:
        pass
    if app is not None:
        print("\n".join(dump(app)))
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls probe() until it gives something true; fails with `what` after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        try:
            got = probe()
        except Exception:  # the tree changes under our feet while the window builds up
            got = None
        if got:
            return got
        if time.monotonic() > end:
            fail("nach %d s nicht erreicht: %s" % (timeout, what))
        time.sleep(0.2)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "brixelbuilder":
            return app
    return None


def find(root, predicate):
    """The first object below root, breadth first, for which predicate holds; objects that vanish
    while they are asked are passed over."""
    queue = [root]
    while queue:
        node = queue.pop(0)
        try:
            if node is not root and predicate(node):
                return node
            queue.extend(child for child in node if child is not None)
        except Exception:
            continue
    return None


def named(app, name, role=None):
    return find(app, lambda n: n.name == name and (role is None or n.getRole() == role))


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


# The German names of the seven stones' colours and of the colour table's plain ones, by their
# $00BBGGRR value, and vexo's names of the table's colours.
SPOKEN = {
    0xFFFF00: "türkis", 0xFF0000: "blau", 0x0080FF: "orange", 0x00FFFF: "gelb", 0x00FF00: "grün",
    0x800080: "lila", 0x0000FF: "rot", 0x000000: "schwarz", 0x000080: "dunkelrot",
    0x008000: "dunkelgrün", 0x008080: "oliv", 0x800000: "dunkelblau", 0x808000: "blaugrün",
    0x808080: "grau", 0xC0C0C0: "silber", 0xFF00FF: "pink",
}
NAMED = {
    "clBlack": 0x000000, "clMaroon": 0x000080, "clGreen": 0x008000, "clOlive": 0x008080,
    "clNavy": 0x800000, "clPurple": 0x800080, "clTeal": 0x808000, "clGray": 0x808080,
    "clSilver": 0xC0C0C0, "clRed": 0x0000FF, "clLime": 0x00FF00, "clYellow": 0x00FFFF,
    "clBlue": 0xFF0000, "clFuchsia": 0xFF00FF, "clAqua": 0xFFFF00, "clWhite": 0xFFFFFF,
}


def color_value(name):
    if name in NAMED:
        return NAMED[name]
    return int(name.lstrip("$"), 16) & 0xFFFFFF


def expected_rows(path):
    """The rows vexo printed, as the board's text tells a row with something in it."""
    lines = [l.strip() for l in open(path, encoding="utf-8") if l.strip()]
    scores = lines.pop()
    rows = []
    for y, line in enumerate(lines):
        cells = [color_value(c) for c in line.split(",")]
        parts = []
        for color in dict.fromkeys(c for c in cells if c != 0xFFFFFF):
            cols = [x for x, c in enumerate(cells) if c == color]
            runs = []
            start = prev = cols[0]
            for x in cols[1:] + [None]:
                if x is not None and x == prev + 1:
                    prev = x
                    continue
                runs.append("Spalte %d" % start if start == prev else "Spalte %d–%d" % (start, prev))
                if x is not None:
                    start = prev = x
            parts.append(", ".join(runs) + " " + SPOKEN.get(color, "Farbe"))
        if parts:
            rows.append("Zeile %d: %s" % (y, ", ".join(parts)))
    return rows, scores


def main():
    rows, scores = expected_rows(sys.argv[1])
    if not rows:
        fail("vexo zeigt ein leeres Feld – das Programm legt keinen Stein ab")
    app = wait_for("brixelbuilder meldet sich am Accessibility-Bus", application)
    board = wait_for("das Spielfeld im Baum", lambda: named(app, "Spielfeld"))
    editor = wait_for("der Editor im Baum", lambda: named(app, "Quelltext"))
    start = wait_for("der Knopf Start", lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.startswith("Start")))
    pause = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.startswith("Pause"))
    announcer = named(app, "Ansage")
    if not pause or not announcer:
        fail("Pause oder Ansage fehlt im Baum")
    # The file named on the command line comes in after the start-up; then Start is there to press.
    wait_for("stones.vc geladen", lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_FRAME and n.name.endswith("stones.vc")))
    wait_for("Start ist bereit", lambda: start.getState().contains(pyatspi.STATE_ENABLED))
    press(start)
    # The value's label, not its caption: name "Punkte", the number as its description.
    points = wait_for("die Punkte", lambda: find(app, lambda n: n.name == "Punkte" and n.description.isdigit()))
    wait_for("Punkte 40 während des Laufs", lambda: points.description == "40")
    wait_for("Pause ist bereit", lambda: pause.getState().contains(pyatspi.STATE_ENABLED))
    press(pause)

    # Paused: the board is told at once, with vexo's rows and the scores.
    said = wait_for("das Spielfeld nach dem Anhalten", lambda: board.description if board.description.endswith("Punkte 40, Reihen 0.") else None)
    if not said.startswith("Spielfeld 6 × 8, Zeilen von oben nach unten."):
        fail("Anfang des Spielfelds:\n" + said)
    lines = said.split("\n")
    for row in rows:
        if row not in lines:
            fail("im Spielfeld fehlt %r:\n%s" % (row, said))
    want_scores = scores.rstrip(".") + "."
    if lines[-1] != want_scores:
        fail("Punkte: %r statt %r" % (lines[-1], want_scores))
    # The current line: the editor's description and the announcement name it with its statement.
    line = wait_for("die Zeile im Editor", lambda: re.match(r"Zeile (\d+): nächste Anweisung", editor.description))
    number = int(line.group(1))
    if number not in (14, 15, 16, 17):
        fail("angehalten in Zeile %d, erwartet nach setPoints (14–17): %s" % (number, editor.description))
    announced = wait_for("die Ansage", lambda: announcer.description or announcer.queryText().getText(0, -1))
    if not announced.startswith("Zeile %d: nächste Anweisung – " % number):
        fail("Ansage: %r" % announced)
    print("Spielfeld:\n" + said)
    print("Editor: " + editor.description)
    print("Ansage: " + announced)


main()
