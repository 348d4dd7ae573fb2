#!/usr/bin/env python3
"""Drives the real Vellisk window under Xvfb and openbox, as a user would.

Opens pictures through the menu and the open dialog (typing the file name into Qt's
file-name field), takes screenshots of the whole screen, and compares the client area
pixel by pixel with the picture `fiftool decode` writes: the picture at the top-left
corner, white everywhere else, cut off at the edges when it is larger. Also checks
that a cancelled dialog keeps the picture, that a refused file shows the message box
and leaves white after OK, that the scroll bars never move the picture, that closing
the window ends the program with code 0, and the same painting on a display scaled by
2. Then the other ways in: a file named on the command line, Ctrl+O, a file dropped on
the window from another program (a small test client started with --drag-source, the
pointer moved by xdotool); a file that decodes for seconds, during which the window
keeps painting (hidden and shown again, it draws itself at once), shows the busy
cursor and opens nothing else; and a FIFO, refused at once with the open message.
Standard library only (ctypes for the cursor, when libXfixes is there).

Everything the programs write (HOME, XDG folders, screenshots) stays under --work.
Screenshots of the window with a picture, the open menu, the dialog, the message box,
a large picture and the scaled display are left there as PNG files.
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_pictures as pictures  # noqa: E402

TITLE = "Фрактальное сжатие графики."
DIALOG_TITLE = "Открыть графический файл."
MESSAGE_CAPTION = "Загрузка файла"
WAIT = 20.0  # seconds for any one thing to appear on screen
SCREEN = (1024, 768)
LARGE = "large.fif"  # wider and higher than the client area, made by the test
SLOW = "slow.fif"  # decodes for seconds, made by the test
SLOW_SIZE = (8192, 4096)


class Failure(Exception):
    pass


def poll(probe, what, timeout=WAIT):
    """Calls probe() until it returns something true."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def exact(title):
    """An xdotool name pattern (a regular expression) matching exactly `title`."""
    return "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title) + "$"


class Desktop:
    """An Xvfb server on a free display, with openbox as the window manager."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        work = self.work
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=self._log("xvfb.log"), stderr=subprocess.STDOUT,
            start_new_session=True)
        self.processes.append(xvfb)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise Failure("Xvfb did not start (see xvfb.log)")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ)
        self.env["DISPLAY"] = self.display
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, exist_ok=True)
        os.chmod(runtime, 0o700)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        for name in ("XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                     "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                     "QT_SCREEN_SCALE_FACTORS", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                     "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)
        self.processes.append(subprocess.Popen(
            ["openbox"], env=self.env, stdout=self._log("openbox.log"),
            stderr=subprocess.STDOUT, start_new_session=True))
        poll(self._has_window_manager, "openbox to manage the screen")

    def _log(self, name):
        return open(os.path.join(self.work, name), "ab")

    def _has_window_manager(self):
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK")

    def run(self, *args, timeout=10):
        try:
            done = subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish in %s s" % (" ".join(args), timeout))
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def xdotool(self, *args):
        code, out = self.run("xdotool", *args)
        return out if code == 0 else None

    def xprop(self, *args):
        return self.run("xprop", *args)[1]

    def windows(self, pattern):
        """Visible windows whose title matches `pattern`; xdotool fails at times when a
        window goes away while it looks, which counts as none found."""
        out = self.xdotool("search", "--onlyvisible", "--name", pattern)
        return [int(w) for w in out.split()] if out else []

    def window(self, title, timeout=WAIT):
        found = poll(lambda: self.windows(exact(title)), "a window titled '%s'" % title, timeout)
        if len(found) != 1:
            raise Failure("%d windows titled '%s'" % (len(found), title))
        return found[0]

    def gone(self, title):
        poll(lambda: not self.windows(exact(title)), "the window '%s' to close" % title)

    def info(self, window):
        code, out = self.run("xwininfo", "-id", str(window))
        values = {}
        for line in out.splitlines() if code == 0 else []:
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return values

    def geometry(self, window):
        """Left, top, width, height on the screen. xwininfo, because xdotool counts the
        frame of a reparenting window manager twice."""
        values = self.info(window)
        try:
            return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                  "Width", "Height"))
        except (KeyError, ValueError):
            raise Failure("no geometry for window %d" % window)

    def popup(self, owner):
        """A shown popup of the program that owns `owner`: Qt maps its menus as
        override-redirect windows (their window type is not always set)."""
        out = self.xdotool("search", "--onlyvisible", "--class", "Vellisk") or ""
        for window in map(int, out.split()):
            if window != owner and self.info(window).get("Override Redirect State") == "yes":
                return window
        return None

    def activate(self, window):
        self.xdotool("windowactivate", str(window))
        poll(lambda: self.xdotool("getactivewindow") == "%d\n" % window,
             "window %d to take the focus" % window)

    def click(self, x, y, button="1"):
        # One connection: the server takes the move before the press. (--sync would
        # wait for ever when the pointer is already there.)
        self.xdotool("mousemove", str(x), str(y), "click", button)

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "30", text)

    def screenshot(self):
        code, _ = self.run("import", "-window", "root", "-depth", "8",
                           os.path.join(self.work, "screen.ppm"))
        if code != 0:
            raise Failure("import could not take a screenshot")
        return pictures.read_ppm(os.path.join(self.work, "screen.ppm"))

    def close(self):
        for process in reversed(self.processes):
            stop(process)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Viewer:
    """One run of Vellisk, started in the folder of the test pictures."""

    def __init__(self, desktop, vellisk, folder, scale=None, log="vellisk.log", args=(),
                 view=None):
        """With `args` the client area may show a picture at once: then `view`, the
        client area an earlier run found, stands for it."""
        self.desktop = desktop
        env = dict(desktop.env)
        if scale is not None:
            env["QT_SCALE_FACTOR"] = str(scale)
        self.log = os.path.join(desktop.work, log)
        with open(self.log, "wb") as out:
            self.process = subprocess.Popen([vellisk] + list(args), cwd=folder, env=env,
                                            stdout=out, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        try:
            self.window = poll(self._started, "the window titled '%s'" % TITLE)
            poll(self._maximized, "the window to be shown maximized")
            self.view = view or poll(self._white_view, "a white client area with both scroll bars")
        except BaseException:
            self.kill()
            raise

    def _started(self):
        if self.process.poll() is not None:
            raise Failure("Vellisk ended with code %d at start (see %s)" %
                          (self.process.returncode, self.log))
        found = self.desktop.windows(exact(TITLE))
        return found[0] if len(found) == 1 else None

    def _maximized(self):
        state = self.desktop.xprop("-id", str(self.window), "_NET_WM_STATE")
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def _white_view(self):
        shot = self.desktop.screenshot()
        view = pictures.find_view(shot, self.desktop.geometry(self.window))
        return view if view is not None and shot.all_white(view) else None

    def menu_point(self):
        x, y, _, _ = self.desktop.geometry(self.window)
        return x + 25, (y + self.view.top) // 2

    def open_dialog(self, shots=None):
        self.desktop.activate(self.window)
        self.desktop.click(*self.menu_point())
        menu = poll(lambda: self.desktop.popup(self.window), "the File menu to open")
        mx, my, mw, mh = self.desktop.geometry(menu)
        poll(lambda: self.desktop.screenshot().has_ink(pictures.Rect(mx, my, mw, mh)),
             "the menu item to be drawn")
        if shots:
            self.save(shots, "menu.png")
        self.desktop.click(mx + mw // 2, my + mh // 2)
        dialog = self.desktop.window(DIALOG_TITLE)
        self.desktop.activate(dialog)
        if shots:
            dx, dy, dw, dh = self.desktop.geometry(dialog)
            poll(lambda: self.desktop.screenshot().has_ink(pictures.Rect(dx, dy, dw, dh)),
                 "the dialog to be drawn")
            time.sleep(0.5)  # the file list fills in after the dialog first paints
            self.save(shots, "dialog.png")
        return dialog

    def open(self, name, shots=None):
        self.open_dialog(shots)
        self.desktop.type(name)
        self.desktop.key("Return")
        self.desktop.gone(DIALOG_TITLE)

    def cancel(self):
        self.open_dialog()
        self.desktop.key("Escape")
        self.desktop.gone(DIALOG_TITLE)

    def save(self, shots, name):
        pictures.write_png(self.desktop.screenshot(), os.path.join(shots, name))

    def expect(self, picture, what, settle=0.0):
        """Waits until the client area shows `picture` (None: all white) and stays so."""
        last = [None]

        def matches():
            shot = self.desktop.screenshot()
            last[0] = shot
            return shot.shows(self.view, picture)

        try:
            poll(matches, what)
            if settle:
                time.sleep(settle)
                if not matches():
                    raise Failure(what + ": the picture changed after it was shown")
        except Failure:
            if last[0] is not None:
                path = os.path.join(self.desktop.work, "failed.png")
                pictures.write_png(last[0], path)
                raise Failure("%s; %s; screen saved as %s" %
                              (what, last[0].difference(self.view, picture), path))
            raise

    def try_to_scroll(self):
        """Clicks the arrows at the far ends of both scroll bars and turns the wheel
        over the client area."""
        view = self.view
        x, y, width, height = self.desktop.geometry(self.window)
        right_bar = (view.right + x + width) // 2
        lower_bar = (view.bottom + y + height) // 2
        for px, py in ((right_bar, view.bottom - 4), (view.right - 4, lower_bar)):
            self.desktop.click(px, py)
            self.desktop.click(px, py)
        for button in ("5", "5", "7", "7"):
            self.desktop.click(view.left + view.width // 2, view.top + view.height // 2, button)

    def quit(self):
        self.desktop.activate(self.window)
        self.desktop.key("alt+F4")
        try:
            code = self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("Vellisk did not end after its window was closed")
        if code != 0:
            raise Failure("Vellisk ended with code %d (see %s)" % (code, self.log))

    def kill(self):
        stop(self.process)


def write_flat_file(path, width, height, side, value):
    """A file of Flat records only: block (x, y) of plane c (0 red, 1 green, 2 blue) is
    filled with value(c, x, y). Fields go most significant bit first into 16-bit words
    stored low byte first."""
    bits = []
    for plane in range(3):
        for x in range(0, width, side):
            for y in range(0, height, side):
                v = value(plane, x // side, y // side)
                bits += [1, 0] + [(v >> (7 - b)) & 1 for b in range(8)]
    bits += [0] * (-len(bits) % 16)
    stream = bytearray()
    for w in range(0, len(bits), 16):
        word = int("".join(map(str, bits[w:w + 16])), 2)
        stream += struct.pack("<H", word)
    header = b"zq" + struct.pack("<HHHHHBI", 1, width, height, side, 1, 1, len(stream))
    with open(path, "wb") as f:
        f.write(header + stream)


def slow_value(plane, column, row):
    return (column * 37 + row * 11 * plane + 60 * plane) % 256


def write_slow_file(path, width, height):
    """Match records only, each at the last domain position with scale 0, so that block
    (x, y) of plane c is slow_value(c, x, y) (R = 128, step 255), yet every record costs
    a domain extraction, an isometry and a sample mapping on every pass."""
    side, step = 128, 255
    cols, rows = [(n + 1 - 2 * side) // step for n in (width, height)]
    col_bits, row_bits = [max(0, (n - 1).bit_length()) for n in (cols, rows)]
    bits = []

    def put(value, width):
        bits.extend((value >> (width - 1 - b)) & 1 for b in range(width))

    for plane in range(3):
        for x in range(0, width, side):
            for y in range(0, height, side):
                put(1, 2)
                put(rows - 1, row_bits)
                put(cols - 1, col_bits)
                put(5, 3)
                put(0, 7 + 1)
                put(slow_value(plane, x // side, y // side), 8)
    bits += [0] * (-len(bits) % 16)
    stream = bytearray()
    for w in range(0, len(bits), 16):
        stream += struct.pack("<H", int("".join(map(str, bits[w:w + 16])), 2))
    header = b"zq" + struct.pack("<HHHHHBI", 1, width, height, side, 1, step, len(stream))
    with open(path, "wb") as f:
        f.write(header + stream)


def slow_picture(width, height, shown):
    """What write_slow_file's picture shows in its top-left `shown` (width, height): the
    screen's top row is the plane's last row."""
    cut_w, cut_h = min(width, shown[0]), min(height, shown[1])
    rows = []
    for t in range(cut_h):
        y = (height - 1 - t) // 128
        rows.append(bytes(slow_value(c, x // 128, y) for x in range(cut_w) for c in range(3)))
    return pictures.Picture(width, height, rows)


class Cursor:
    """The pointer's current image, through the XFixes extension; unavailable (None)
    where libXfixes is not installed."""

    class Image(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                    ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                    ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

    @classmethod
    def open(cls, display):
        x11, xfixes = ctypes.util.find_library("X11"), ctypes.util.find_library("Xfixes")
        if not x11 or not xfixes:
            return None
        return cls(ctypes.CDLL(x11), ctypes.CDLL(xfixes), display)

    def __init__(self, x11, xfixes, display):
        self.x11, self.xfixes = x11, xfixes
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XFree.argtypes = [ctypes.c_void_p]
        xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(Cursor.Image)
        xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure("no connection to %s for the cursor" % display)

    def image(self):
        shown = self.xfixes.XFixesGetCursorImage(self.display)
        if not shown:
            raise Failure("XFixesGetCursorImage failed")
        c = shown.contents
        pixels = tuple(c.pixels[i] for i in range(c.width * c.height))
        self.x11.XFree(shown)
        return (c.width, c.height, c.xhot, c.yhot, pixels)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def decode(fiftool, folder, name):
    """What fiftool decodes from the file, checked against the decoded picture that
    ships beside a conformance vector, which fixes the orientation independently."""
    out = os.path.join(folder, name[:-4] + ".expected.bmp")
    done = subprocess.run([fiftool, "decode", os.path.join(folder, name), out],
                          capture_output=True, timeout=60)
    if done.returncode != 0:
        raise Failure("fiftool decode %s failed: %s" % (name, done.stderr.decode()))
    picture = pictures.read_bmp(out)
    shipped = os.path.join(folder, name[:-4] + ".decoded.bmp")
    if os.path.exists(shipped):
        reference = pictures.read_bmp(shipped)
        if (reference.width, reference.height, reference.rows) != \
                (picture.width, picture.height, picture.rows):
            raise Failure("fiftool decode %s differs from %s" % (name, shipped))
    return picture


def check_window(desktop, args, folder, refused):
    shots = args.work
    viewer = Viewer(desktop, args.vellisk, folder)
    try:
        first = True
        for name in args.picture:
            picture = decode(args.fiftool, folder, name)
            viewer.open(name, shots if first else None)
            viewer.expect(picture, "%s (%dx%d) at the top-left, white around it" %
                          (name, picture.width, picture.height), settle=0.3)
            if first:
                viewer.save(shots, "window.png")
            first = False
            print("ok: %s painted, %dx%d" % (name, picture.width, picture.height))

        viewer.cancel()
        viewer.expect(picture, "the picture kept after cancel", settle=0.5)
        print("ok: cancel keeps the picture")

        viewer.open(refused)
        box = desktop.window(MESSAGE_CAPTION)
        desktop.activate(box)
        viewer.save(shots, "message.png")
        desktop.key("Return")
        desktop.gone(MESSAGE_CAPTION)
        viewer.expect(None, "a white client area after the refused file", settle=0.3)
        print("ok: refused file shows '%s' and leaves white" % MESSAGE_CAPTION)

        large = decode(args.fiftool, folder, LARGE)
        viewer.open(LARGE)
        viewer.expect(large, "%dx%d cut off at the right and bottom edges" %
                      (large.width, large.height), settle=0.3)
        viewer.save(shots, "window-large.png")
        print("ok: a picture larger than the client area is cut off")

        viewer.try_to_scroll()
        viewer.expect(large, "the picture still at the top-left after scrolling", settle=0.3)
        print("ok: the scroll bars and the wheel do not move the picture")
        viewer.quit()
        print("ok: window closes, exit code 0")
        return viewer.view
    finally:
        viewer.kill()


def check_command_line(desktop, args, folder, view):
    """`Vellisk FILE` shows the picture at start; Ctrl+O opens the dialog, in Russian."""
    name = args.picture[0]
    picture = decode(args.fiftool, folder, name)
    viewer = Viewer(desktop, args.vellisk, folder, log="vellisk-argument.log",
                    args=[os.path.join(folder, name)], view=view)
    try:
        viewer.expect(picture, "%s from the command line at start" % name, settle=0.3)
        print("ok: Vellisk FILE shows %s at start" % name)
        desktop.activate(viewer.window)
        desktop.key("ctrl+o")
        dialog = desktop.window(DIALOG_TITLE)
        dx, dy, dw, dh = desktop.geometry(dialog)
        poll(lambda: desktop.screenshot().has_ink(pictures.Rect(dx, dy, dw, dh)),
             "the dialog to be drawn")
        time.sleep(0.5)
        viewer.save(args.work, "dialog-ctrl-o.png")
        desktop.activate(dialog)
        desktop.key("Escape")
        desktop.gone(DIALOG_TITLE)
        viewer.expect(picture, "the picture kept after the Ctrl+O dialog was cancelled", settle=0.3)
        print("ok: Ctrl+O opens the dialog")
        check_drop(desktop, args, folder, viewer)
        viewer.quit()
    finally:
        viewer.kill()


def check_drop(desktop, args, folder, viewer):
    """A file dragged from another program and dropped on the client area opens."""
    name = args.picture[1]
    picture = decode(args.fiftool, folder, name)
    log = open(os.path.join(args.work, "drag-source.log"), "wb")
    source = subprocess.Popen([args.drag_source, os.path.join(folder, name)], env=desktop.env,
                              stdout=subprocess.PIPE, stderr=log, start_new_session=True)
    try:
        window = desktop.window("drag source")
        view = viewer.view
        desktop.xdotool("windowmove", "--sync", str(window), str(view.right - 200),
                        str(view.bottom - 200))
        sx, sy, sw, sh = desktop.geometry(window)
        desktop.activate(window)
        desktop.xdotool("mousemove", str(sx + sw // 2), str(sy + sh // 2), "mousedown", "1")
        target = (view.left + view.width // 2, view.top + view.height // 2)
        for step in range(1, 11):
            time.sleep(0.1)
            desktop.xdotool("mousemove", str(sx + (target[0] - sx) * step // 10),
                            str(sy + (target[1] - sy) * step // 10))
        time.sleep(0.3)
        desktop.xdotool("mouseup", "1")
        said = poll(source.stdout.readline, "the drag source to tell the drop's end")
        if said.strip() != b"copied":
            raise Failure("the drop was not taken: the drag source says '%s'" %
                          said.decode().strip())
        desktop.gone("drag source")
        viewer.expect(picture, "%s dropped on the window" % name, settle=0.3)
        print("ok: a dropped file opens (%s)" % name)
    finally:
        stop(source)
        log.close()


def check_slow(desktop, args, folder, view):
    """While a file decodes for seconds the window shows the busy cursor, paints itself
    when shown again, and opens nothing else; then the picture, exact."""
    width, height = SLOW_SIZE
    picture = slow_picture(width, height, SCREEN)
    viewer = Viewer(desktop, args.vellisk, folder, log="vellisk-slow.log")
    cursor = Cursor.open(desktop.display)
    try:
        view = viewer.view
        desktop.xdotool("mousemove", str(view.left + view.width // 2),
                        str(view.top + view.height // 2))
        idle = cursor.image() if cursor else None
        viewer.open(SLOW)
        if cursor:
            poll(lambda: cursor.image() != idle, "the busy cursor")
        # Hidden and shown again: nothing is left of the window on the screen until it
        # draws itself, which it must while the decoding still runs.
        desktop.xdotool("windowminimize", "--sync", str(viewer.window))
        desktop.xdotool("windowactivate", "--sync", str(viewer.window))
        desktop.key("ctrl+o")
        menu_bar = pictures.Rect(view.left, view.top - 12, 60, 10)
        poll(lambda: (lambda shot: shot.all_white(view) and shot.has_ink(menu_bar))(
            desktop.screenshot()), "the window to paint itself while the file decodes")
        if cursor and cursor.image() == idle:
            raise Failure("the decoding ended before the window had painted itself")
        if desktop.windows(exact(DIALOG_TITLE)):
            raise Failure("Ctrl+O opened the dialog while a file was decoding")
        viewer.save(args.work, "window-decoding.png")
        print("ok: the window paints itself while %s decodes%s" %
              (SLOW, ", with the busy cursor" if cursor else ""))
        # The key pressed during the decoding was kept for afterwards.
        dialog = desktop.window(DIALOG_TITLE, timeout=120)
        desktop.activate(dialog)
        desktop.key("Escape")
        desktop.gone(DIALOG_TITLE)
        if cursor:
            poll(lambda: cursor.image() == idle, "the usual cursor after the decoding")
        viewer.expect(picture, "%s (%dx%d) once decoded" % (SLOW, width, height), settle=0.3)
        print("ok: %s shown exactly once decoded; Ctrl+O waited for it" % SLOW)
        viewer.quit()
    finally:
        if cursor:
            cursor.close()
        viewer.kill()


def check_fifo(desktop, args, folder, view):
    """A FIFO named on the command line is refused at once with the open message."""
    fifo = os.path.join(folder, "pipe.fif")
    os.mkfifo(fifo)
    viewer = Viewer(desktop, args.vellisk, folder, log="vellisk-fifo.log", args=[fifo], view=view)
    try:
        box = desktop.window(MESSAGE_CAPTION, timeout=5)
        desktop.activate(box)
        viewer.save(args.work, "message-fifo.png")
        desktop.key("Return")
        desktop.gone(MESSAGE_CAPTION)
        viewer.expect(None, "a white client area after the FIFO", settle=0.3)
        viewer.quit()
        print("ok: a FIFO is refused at once")
    finally:
        viewer.kill()
        os.unlink(fifo)


def check_scaled(desktop, args, folder):
    viewer = Viewer(desktop, args.vellisk, folder, scale=2, log="vellisk-scaled.log")
    try:
        name = args.picture[0]
        picture = decode(args.fiftool, folder, name)
        viewer.open(name)
        viewer.expect(picture, "%s one pixel per device pixel at scale 2" % name, settle=0.3)
        viewer.save(args.work, "window-scaled.png")
        viewer.quit()
        print("ok: scale 2 paints %s pixel for pixel" % name)
    finally:
        viewer.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vellisk", required=True)
    parser.add_argument("--fiftool", required=True)
    parser.add_argument("--inputs", required=True, help="folder with the .fif files")
    parser.add_argument("--work", required=True, help="scratch folder, emptied first")
    parser.add_argument("--drag-source", required=True, help="the test client a drag starts from")
    parser.add_argument("picture", nargs="+", help=".fif files of --inputs to open in turn")
    args = parser.parse_args()
    if len(args.picture) < 2:
        parser.error("at least two pictures")
    for name in ("vellisk", "fiftool", "inputs", "work", "drag_source"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    shutil.rmtree(args.work, ignore_errors=True)
    folder = os.path.join(args.work, "pictures")
    os.makedirs(folder)
    for name in args.picture:
        shutil.copy(os.path.join(args.inputs, name), folder)
        shipped = os.path.join(args.inputs, name[:-4] + ".decoded.bmp")
        if os.path.exists(shipped):
            shutil.copy(shipped, folder)
    write_flat_file(os.path.join(folder, LARGE), 1088, 784, 16,
                    lambda c, x, y: (x * 37 + y * 11 * c + 60 * c) % 256)
    write_slow_file(os.path.join(folder, SLOW), *SLOW_SIZE)
    # The picture slow_picture expects, checked on a small file of the same kind.
    write_slow_file(os.path.join(folder, "slow-small.fif"), 640, 512)
    if decode(args.fiftool, folder, "slow-small.fif").rows != \
            slow_picture(640, 512, (640, 512)).rows:
        print("FAILED: the slow file's expected picture differs from what fiftool decodes")
        return 1
    refused = "refused.fif"
    with open(os.path.join(folder, refused), "wb") as f:
        f.write(b"qz\x01\x00" + bytes(13))

    desktop = None
    try:
        desktop = Desktop(args.work)
        view = check_window(desktop, args, folder, refused)
        check_scaled(desktop, args, folder)
        check_command_line(desktop, args, folder, view)
        check_slow(desktop, args, folder, view)
        check_fifo(desktop, args, folder, view)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        if desktop is not None:
            desktop.close()
    print("screenshots in %s: window.png menu.png dialog.png message.png"
          " window-large.png window-scaled.png dialog-ctrl-o.png window-decoding.png"
          " message-fifo.png"
          % args.work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
