#!/usr/bin/python3
"""Reads the running plan board through AT-SPI, as a screen reader does, and
drives it from the keyboard with xdotool.

Arguments: the program's process id, its database file, the X window id.
Checks that board 1 is a named pane whose job list holds every job of the
shown week (by order number), that Tab reaches the board, Home selects and
focuses its first job (with a focus event a screen reader hears), and Enter
opens the job's order window, which Escape closes."""
import datetime
import sqlite3
import subprocess
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

pid, db_path, window = int(sys.argv[1]), sys.argv[2], sys.argv[3]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(probe, seconds=20.0):
    end = time.monotonic() + seconds
    while True:
        value = probe()
        if value or time.monotonic() > end:
            return value
        pump(0.1)


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def role(node):
    return node.getRole()


def state(node, s):
    return node.getState().contains(s)


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
    pump(0.3)


app = wait_for(application, 60)
check(app is not None, "the program is on the AT-SPI bus")
if app is None:
    sys.exit(1)

frames = wait_for(lambda: [w for w in app if w is not None and role(w) == pyatspi.ROLE_FRAME])
check(bool(frames), "its main window is a frame")
frame = frames[0]
check(bool(frame.name), "the frame is named by its caption: %r" % frame.name)

# Boards: panes named by their week.
boards = wait_for(lambda: [n for n in walk(frame) if role(n) == pyatspi.ROLE_PANEL
                           and n.name.startswith("Vecka ")])
check(bool(boards), "the week boards are named panes: %s" % [b.name for b in boards])
board = boards[0]
jobs_list = [n for n in walk(board) if role(n) == pyatspi.ROLE_LIST]
check(len(jobs_list) == 1, "board 1 has one job list")
jobs = [jobs_list[0].getChildAtIndex(i) for i in range(jobs_list[0].childCount)] if jobs_list else []
names = [j.name for j in jobs]
check(len(jobs) > 0, "board 1 lists %d jobs" % len(jobs))
check(all(role(j) == pyatspi.ROLE_LIST_ITEM for j in jobs), "every job is a list item")
check(all(j.description for j in jobs), "every job has a description")
headers = [n.name for n in walk(board) if role(n) == pyatspi.ROLE_TABLE_COLUMN_HEADER]
hours = [n.name for n in walk(board) if role(n) == pyatspi.ROLE_TABLE_ROW_HEADER]
check(len(headers) > 5 and "07:00" in hours, "headers and hours are text (%d headers, hours %s..%s)"
      % (len(headers), hours[:1], hours[-1:]))

# Every job that starts in working time on a weekday of the shown week, on a
# resource of that week, of an order with rows still to make, by its number.
today = datetime.date.today()
monday = today - datetime.timedelta(days=today.weekday())
friday = monday + datetime.timedelta(days=4)
con = sqlite3.connect(db_path)
rows = con.execute("""
    SELECT DISTINCT p.OrderhuvudId FROM Planering p JOIN Resurs r ON r.Id = p.ResursId
    WHERE date(p.Starttid) BETWEEN ? AND ? AND time(p.Starttid) BETWEEN '07:00:00' AND '19:00:00'
      AND r.GiltigFran <= ? AND (r.GiltigTill IS NULL OR r.GiltigTill >= ?)
      AND p.OrderhuvudId > 0
      AND (SELECT count(*) FROM OrderRad o WHERE o.orderid = p.OrderhuvudId AND o.avrapporteradDatum IS NOT NULL)
        < (SELECT count(*) FROM OrderRad o WHERE o.orderid = p.OrderhuvudId)""",
                   (monday.isoformat(), friday.isoformat(), friday.isoformat(), monday.isoformat())).fetchall()
expected = {str(r[0]) for r in rows}
listed = {n.split(" ")[0] for n in names}
missing = sorted(expected - listed)
check(len(expected) > 0 and not missing,
      "every order of the week is listed (%d orders; missing: %s)" % (len(expected), missing[:10]))
check(str(monday.isocalendar()[1]) in board.name, "board 1 shows this week: %r" % board.name)

# The keyboard: Tab until board 1 has the focus.
subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
pump(0.5)
heard = []


def on_focus(event):
    if event.detail1 == 1 and event.source is not None:
        heard.append((event.source.getRoleName(), event.source.name))


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
for _ in range(40):
    if state(board, pyatspi.STATE_FOCUSED):
        break
    key("Tab")
check(state(board, pyatspi.STATE_FOCUSED), "Tab reaches board 1")

key("Home")
first = jobs_list[0].getChildAtIndex(0)
wait_for(lambda: state(first, pyatspi.STATE_SELECTED), 5)
check(state(first, pyatspi.STATE_SELECTED) and state(first, pyatspi.STATE_FOCUSED),
      "Home selects and focuses the first job: %r" % first.name)
wait_for(lambda: any(n == first.name for _, n in heard), 5)
check(any(r == "list item" and n == first.name for r, n in heard),
      "a screen reader hears the job's focus: %s" % heard[-3:])

order = first.name.split(" ")[0]


def dialogs():
    return [w for w in application() if w is not None and role(w) == pyatspi.ROLE_DIALOG]


key("Return")
opened = wait_for(dialogs, 10)
check(bool(opened), "Enter opens the order window: %s" % [d.name for d in opened or []])
if opened:
    key("Escape")
    check(wait_for(lambda: not dialogs(), 10), "Escape closes the order window")

pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
