#!/usr/bin/python3
"""The window as a screen reader reads it: over AT-SPI, from another process.

Starts a virtual display, a private session bus with the accessibility bus on it, and the real
window program on a sample backup in a temporary home, then reads the window's tree with pyatspi as
Orca does. It checks the names and roles of the toolbar, the conversation rows and the message
bubbles, that a pointer press on a row opens its conversation, and the export sheet's controls.

Usage: tst_atspi.py QUORLIN QUORLIN_CLI FAKE_TOOLS_DIR
Exits 77 (skipped) when pyatspi is missing, unless QUORLIN_TEST_TOOLS_REQUIRED or CI is set:
scripts/test has installed every test tool by then, so a missing one is a failure there.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from importlib.util import find_spec

# Imported by load_pyatspi, inside the private session once its accessibility bus runs: pyatspi may
# look for that bus as soon as it is loaded, and the outer run, still on the user's session, only
# asks whether it is installed.
pyatspi = Gio = GLib = None

SKIPPED = 77
# Polls re-read the tree this often; every wait is bounded by a deadline.
POLL_INTERVAL = 0.05
# Generous, for a machine whose cores are busy with other tests; a passing run takes seconds.
START_TIMEOUT = 90
STEP_TIMEOUT = 30


class Failure(Exception):
    pass


def tools_required():
    ci = os.environ.get("CI", "").lower()
    return os.environ.get("QUORLIN_TEST_TOOLS_REQUIRED") == "1" or ci not in ("", "0", "false")


def wait_for(what, condition, timeout=STEP_TIMEOUT, describe=None):
    """Polls `condition` until it returns something true, or fails after `timeout` seconds with
    `what` and, when given, what `describe` says was found instead."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Failure:
            raise
        except Exception as error:  # the tree changes under a walk: try again
            value, last_error = None, error
        else:
            last_error = None
        if value:
            return value
        if time.monotonic() > deadline:
            found = describe() if describe else ""
            if last_error:
                found += "\n(last error: %r)" % (last_error,)
            raise Failure("timed out after %d s waiting for %s%s" % (timeout, what, "\n" + found if found else ""))
        time.sleep(POLL_INTERVAL)


def read_line_from(fd, timeout, what):
    """One line a child writes to the pipe `fd`, within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Failure("%s did not answer within %d s" % (what, timeout))
        chunk = os.read(fd, 256)
        if not chunk:
            raise Failure("%s ended without answering" % what)
        data += chunk
    return data.decode().strip()


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# --- The outer run: a home, a display and a session bus, then the walk inside that bus --------------

def prepare_home(home, cli, fakes):
    environment = dict(os.environ)
    for variable in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
        folder = os.path.join(home, variable.lower())
        os.makedirs(folder, mode=0o700)
        environment[variable] = folder
    environment["HOME"] = home
    # The stand-in device tools: no real phone is looked for.
    tools = os.path.join(home, "tools")
    shutil.copytree(fakes, tools)
    environment["QUORLIN_DEVICE_TOOLS"] = tools
    # Straight to the conversations, and no update check over the network.
    settings = os.path.join(environment["XDG_CONFIG_HOME"], "Quorlin")
    os.makedirs(settings)
    with open(os.path.join(settings, "Quorlin.conf"), "w") as conf:
        conf.write("[General]\nhasSeenWelcome=true\ncheckForUpdatesAutomatically=false\n")
    made = subprocess.run([cli, "sample-backup"], env=dict(environment, QT_QPA_PLATFORM="offscreen"),
                          capture_output=True, text=True, timeout=START_TIMEOUT)
    if made.returncode != 0:
        raise Failure("quorlin-cli sample-backup failed:\n" + made.stdout + made.stderr)
    return environment


def start_display(environment):
    """Xvfb on a display number it picks itself, so parallel runs never collide."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1400x1000x24",
                             "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_end,), env=environment, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    try:
        number = read_line_from(read_end, START_TIMEOUT, "Xvfb")
    except Failure:
        stop(xvfb)
        raise
    finally:
        os.close(read_end)
    return xvfb, ":" + number


def outer(quorlin, cli, fakes):
    missing = [tool for tool in ("Xvfb", "dbus-run-session") if not shutil.which(tool)]
    for path in ("/usr/libexec/at-spi-bus-launcher",):
        if not os.access(path, os.X_OK):
            missing.append(path)
    if missing:
        raise Failure("not installed: %s (scripts/setup installs them)" % ", ".join(missing))
    with tempfile.TemporaryDirectory(prefix="quorlin-atspi-") as home:
        environment = prepare_home(home, cli, fakes)
        xvfb, display = start_display(environment)
        environment["DISPLAY"] = display
        environment.pop("WAYLAND_DISPLAY", None)
        environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
        environment.pop("AT_SPI_BUS_ADDRESS", None)
        # Its own process group: whatever the walk leaves behind is ended with it.
        walk = subprocess.Popen(["dbus-run-session", "--", sys.executable, os.path.abspath(sys.argv[0]), "--walk",
                                 quorlin], env=environment, start_new_session=True)
        try:
            return walk.wait(START_TIMEOUT + 6 * STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            print("tst_atspi: the walk did not finish in time")
            return 1
        finally:
            try:
                os.killpg(walk.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            walk.wait()
            stop(xvfb)


# --- The walk, inside the private session bus ------------------------------------------------------

def load_pyatspi():
    global pyatspi, Gio, GLib
    import pyatspi as loaded
    from gi.repository import Gio as gio, GLib as glib
    pyatspi, Gio, GLib = loaded, gio, glib


def start_accessibility_bus():
    """The bus launcher registers org.a11y.Bus on the session bus; Qt and pyatspi find the
    accessibility bus through it."""
    from gi.repository import Gio, GLib  # GObject's D-Bus alone: pyatspi is not loaded yet
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def address():
        if launcher.poll() is not None:
            raise Failure("at-spi-bus-launcher ended: " + launcher.stderr.read().decode(errors="replace"))
        try:
            reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                      GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 1000, None)
        except GLib.Error:
            return None
        return reply.unpack()[0]

    wait_for("the accessibility bus (org.a11y.Bus)", address, START_TIMEOUT)
    return launcher


def snapshot(node):
    """What a screen reader reads for `node` at this moment: role, name, description and states;
    None once the node has gone from the tree."""

    def read(n):
        states = sorted(pyatspi.stateToString(s) for s in n.getState().getStates())
        return (n.getRoleName(), n.name, n.description, ",".join(states))
    return readable(node, read)


def describe(node):
    facts = node if isinstance(node, tuple) else snapshot(node)
    if facts is None:
        return "(gone from the tree)"
    return "[%s] name=%r description=%r states=%s" % facts


def nodes(root, limit=5000):
    """Every node under `root`, depth first, reading the tree anew. A list recycles its rows while
    it settles, so a node that has gone meanwhile is left out with what was under it."""
    found, stack = [], [root]
    while stack and len(found) < limit:
        node = stack.pop()
        if node is None:
            continue
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except GLib.Error:
            continue
        found.append(node)
        stack.extend(reversed(children))
    return found


def readable(node, read):
    """What `read(node)` answers, or None once the node has gone from the tree."""
    try:
        return read(node)
    except GLib.Error:
        return None


def outline(root):
    """The tree as indented lines, for failure messages; hidden nodes are marked."""
    lines = []

    def visit(node, depth):
        if node is None or len(lines) > 400:
            return
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        lines.append("%s[%s] %r%s" % ("  " * depth, node.getRoleName(), node.name, "" if showing else " (hidden)"))
        for i in range(node.childCount):
            visit(node.getChildAtIndex(i), depth + 1)
    try:
        visit(root, 0)
    except Exception as error:
        lines.append("(the tree changed while it was read: %r)" % (error,))
    return "found:\n" + "\n".join(lines)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find_all(root, role=None, name=None, prefix=None, only_showing=True):
    result = []
    for node in nodes(root) if root is not None else []:
        facts = readable(node, lambda n: (n.getRoleName(), n.name, showing(n)))
        if facts is None:
            continue
        node_role, node_name, node_showing = facts
        if role is not None and node_role != role:
            continue
        if name is not None and node_name != name:
            continue
        if prefix is not None and not node_name.startswith(prefix):
            continue
        if only_showing and not node_showing:
            continue
        result.append(node)
    return result


def find_one(root, role, name=None, prefix=None):
    matches = find_all(root, role=role, name=name, prefix=prefix)
    return matches[0] if matches else None


def expect(condition, message, root):
    if not condition:
        raise Failure(message + "\n" + outline(root))


def press_with_pointer(node):
    """A left click at the middle of `node`'s place on the screen, sent through the X server as a
    real pointer's would be."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        raise Failure("%s has no place on the screen: %r" % (describe(node), box))
    x, y = box.x + box.width // 2, box.y + box.height // 2
    pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)
    return x, y


def report(title, node_list):
    print("tst_atspi: %s" % title)
    for node in node_list:
        print("    " + describe(node))


def walk(quorlin):
    launcher = start_accessibility_bus()
    load_pyatspi()
    program = None
    window = None
    log = tempfile.TemporaryFile()
    try:
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_QUICK_BACKEND="software",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        environment.pop("QT_QPA_PLATFORMTHEME", None)
        program = subprocess.Popen([quorlin], env=environment, stdout=log, stderr=subprocess.STDOUT)

        def application():
            if program.poll() is not None:
                raise Failure("quorlin ended with %d before its window showed" % program.returncode)
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == program.pid:
                    return app
            return None
        app = wait_for("the window program on the accessibility bus", application, START_TIMEOUT)
        window = wait_for("the main window frame", lambda: find_one(app, "frame", name="Quorlin"), START_TIMEOUT,
                          lambda: outline(app))
        check_window(window)
    except Exception as failure:
        if not isinstance(failure, Failure):
            failure = traceback.format_exc() + (outline(window) if window is not None else "")
        log.seek(0)
        raise Failure("%s\nquorlin's output:\n%s" % (failure, log.read().decode(errors="replace"))) from None
    finally:
        stop(program)
        stop(launcher)
        log.close()


def check_window(window):
    check_main_window(window)
    messages = check_pointer_opens_conversation(window)
    check_bubbles(window, messages)
    check_invisible_ink(window)
    check_export_sheet(window)
    check_row_press_action(window)


def check_main_window(window):
    """The sidebar's commands, the conversation toolbar, the chat list's search and its rows."""
    rows = wait_for("the sample's conversations in the list",
                    lambda: len(find_all(window, "list item", prefix="Maya Chen, ")) == 1 and
                    find_all(find_one(window, "list", name="Conversations"), "list item"),
                    START_TIMEOUT, lambda: outline(window))
    buttons = []
    for name in ("New Backup", "Refresh devices and backups", "Display Settings", "Export"):
        button = find_one(window, "push button", name=name)
        expect(button is not None, "no push button %r in the main window" % name, window)
        buttons.append(button)
    headings = [find_one(window, "heading", name=name) for name in ("Backups", "Sample iPhone")]
    expect(all(headings), "the sidebar's headings 'Backups' and 'Sample iPhone' are not both headings", window)
    search = find_one(window, "text", name="Search chats")
    expect(search is not None and search.getState().contains(pyatspi.STATE_EDITABLE),
           "no editable text field named 'Search chats'", window)
    names = [row.name for row in rows]
    for wanted in ("Maya Chen, 78 messages, 10 attachments, ", "Jordan Reyes, ", "Weekend Hikers, "):
        expect(any(name.startswith(wanted) for name in names),
               "no conversation row whose name starts with %r; rows: %r" % (wanted, names), window)
    for row in rows:
        expect(row.getState().contains(pyatspi.STATE_SELECTABLE), "a row that cannot be selected: " + describe(row),
               window)
    expect(find_one(window, "label", name="Select a chat") is not None and find_one(window, "heading", name="Maya Chen")
           is None, "a conversation shows before any row was pressed", window)
    report("toolbar and sidebar buttons", buttons)
    report("sidebar headings", headings)
    report("the chat search", [search])
    report("conversation rows", rows)


def check_pointer_opens_conversation(window):
    """A pointer press on Maya Chen's row selects it and opens her conversation."""
    maya = find_one(window, "list item", prefix="Maya Chen, ")
    expect(not maya.getState().contains(pyatspi.STATE_SELECTED), "Maya Chen's row is selected before the press",
           window)
    press_with_pointer(maya)
    heading = wait_for("the conversation's heading 'Maya Chen' after the pointer press",
                       lambda: find_one(window, "heading", name="Maya Chen"), STEP_TIMEOUT, lambda: outline(window))
    messages = wait_for("the conversation's last messages in the 'Messages' list", lambda: latest_bubbles(window),
                        STEP_TIMEOUT, lambda: outline(window))
    maya = find_one(window, "list item", prefix="Maya Chen, ")
    expect(maya.getState().contains(pyatspi.STATE_SELECTED), "the pressed row is not selected: " + describe(maya),
           window)
    report("the conversation's heading", [heading])
    report("the pressed row", [maya])
    return messages


# The conversation's last messages, in view since it opens at its end: sender and text.
# Formatting is not read out, an effect is; a Genmoji reads as its description.
LATEST_MESSAGES = [("Me, ", "Happy birthday, Maya! Have the best day 🎂, Sent later"),
                   ("Maya Chen, ", "Best birthday ever. Next year: Half Dome, no excuses, no snacks left!, "
                                   "Sent with Shake"),
                   ("Maya Chen, ", "Made you a summit buddy [Genmoji: smiling mountain goat]")]


def latest_bubbles(window):
    """What the bus reads for every bubble of the 'Messages' list, once the latest messages are
    among them; the list recycles rows while it settles, so all are read in one pass."""
    bubbles = [snapshot(node) for node in find_all(find_one(window, "list", name="Messages"), "list item")]
    names = [facts[1] for facts in bubbles if facts]
    if all(any(n.startswith(sender) and n.endswith(", " + text) for n in names) for sender, text in LATEST_MESSAGES):
        return [facts for facts in bubbles if facts]
    return None


def check_bubbles(window, messages):
    """Each bubble is a list item read as sender, date and text, in the order of the screen."""
    for facts in messages:
        expect(facts[0] == "list item" and facts[1].count(", ") >= 2,
               "a message bubble not read as 'sender, date, text': " + describe(facts), window)
    positions = [next(i for i, f in enumerate(messages) if f[1].startswith(sender) and f[1].endswith(", " + text))
                 for sender, text in LATEST_MESSAGES]
    expect(positions == sorted(positions),
           "the latest messages are read out of their order: " + ", ".join(describe(messages[i]) for i in positions),
           window)
    report("message bubbles", [next(f for f in messages if f[1].startswith(sender) and f[1].endswith(", " + text))
                               for sender, text in LATEST_MESSAGES])


def check_invisible_ink(window):
    """The cover over a message sent with Invisible Ink is a button; its Press action reveals the
    words, and the bubble's name then speaks them."""
    cover = wait_for("the 'Reveal Message' button over the Invisible Ink message",
                     lambda: find_one(window, "push button", name="Reveal Message"), STEP_TIMEOUT,
                     lambda: outline(window))
    report("the Invisible Ink cover", [cover])
    action = cover.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
    revealed = ", Guess what I left in your backpack, Sent with Invisible Ink"
    wait_for("the revealed message's words on the bus after the cover's Press action",
             lambda: any(name.endswith(revealed) for name in
                         (readable(node, lambda n: n.name) or "" for node in
                          find_all(find_one(window, "list", name="Messages"), "list item"))),
             STEP_TIMEOUT, lambda: outline(window))


def check_export_sheet(window):
    """The toolbar's Export, pressed through its accessible action as assistive technology does,
    opens the export sheet; its Close button's action closes it again."""
    export = wait_for("the Export button", lambda: find_one(window, "push button", name="Export"), STEP_TIMEOUT,
                      lambda: outline(window))
    action = export.queryAction()
    actions = [action.getName(i) for i in range(action.nActions)]
    expect("Press" in actions, "the Export button offers no Press action: %r" % actions, window)
    action.doAction(actions.index("Press"))
    sheet = wait_for("the export sheet (a dialog named 'Export chat') after Export's Press action",
                     lambda: find_one(window, "dialog", name="Export chat"), STEP_TIMEOUT, lambda: outline(window))

    def parts():
        buttons = find_all(sheet, "push button")
        names = [readable(button, lambda n: n.name) or "" for button in buttons]
        controls = {"heading 'Export chat'": find_one(sheet, "heading", name="Export chat"),
                    "the conversation's title": find_one(sheet, "label", name="Maya Chen"),
                    "Close": find_one(sheet, "push button", name="Close"),
                    "the folder name field": find_one(sheet, "text", name="HTML folder name")}
        for format_name in ("PDF", "CSV", "Text", "HTML"):
            controls["the %s button" % format_name] = next(
                (button for button, name in zip(buttons, names) if name.startswith(format_name + ". ")), None)
        missing = [what for what, node in controls.items() if node is None]
        return controls if not missing else None

    def lacking():
        return "the sheet lacks one of its heading, the conversation's title, Close, the folder name field " \
               "and the four format buttons\n" + outline(sheet)
    controls = wait_for("the export sheet's controls", parts, STEP_TIMEOUT, lacking)
    report("the export sheet", [sheet] + list(controls.values()))
    close = controls["Close"].queryAction()
    close.doAction([close.getName(i) for i in range(close.nActions)].index("Press"))
    wait_for("the export sheet to close after Close's Press action",
             lambda: find_one(window, "dialog", name="Export chat") is None, STEP_TIMEOUT, lambda: outline(window))


def check_row_press_action(window):
    """A conversation row's Press action, as a screen reader's "activate" sends it, opens that
    conversation just as the pointer does."""
    row = find_one(window, "list item", prefix="Weekend Hikers, ")
    expect(row is not None, "no 'Weekend Hikers' row", window)
    action = row.queryAction()
    actions = [action.getName(i) for i in range(action.nActions)]
    expect("Press" in actions, "the conversation row offers no Press action: %r" % actions, window)
    action.doAction(actions.index("Press"))
    wait_for("the heading 'Weekend Hikers' after the row's Press action",
             lambda: find_one(window, "heading", name="Weekend Hikers"), STEP_TIMEOUT, lambda: outline(window))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--walk":
        try:
            walk(sys.argv[2])
        except Failure as failure:
            print("tst_atspi: FAIL: %s" % failure)
            return 1
        print("tst_atspi: PASS")
        return 0
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    missing = [module for module in ("pyatspi", "gi") if find_spec(module) is None]
    if missing:
        if tools_required():
            print("tst_atspi: FAIL: %s not found by %s; scripts/setup installs python3-pyatspi"
                  % (" and ".join(missing), sys.executable))
            return 1
        print("tst_atspi: SKIP: pyatspi is not installed (python3-pyatspi)")
        return SKIPPED
    try:
        return outer(*sys.argv[1:])
    except Failure as failure:
        print("tst_atspi: FAIL: %s" % failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
