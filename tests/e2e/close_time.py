#!/usr/bin/env python3
"""How long kt540-config takes to end once its last window is closed, measured from outside.

  close_time.py KT540_CONFIG [--runs N] [--bound SECONDS] [ARGS...]

Starts the program on a virtual X screen of its own (Xvfb), waits until the main window is the program's
only window (the splash has closed), and closes it as a window manager does when the operator clicks the
close button or presses Alt+F4: a WM_DELETE_WINDOW message. The time from that message until the process
has ended is printed for each run, with the slowest; the test fails if a run exceeds the bound (1 s: a bound
of correctness, not a benchmark) or the program does not start, show its window or end with 0.
The program gets a private home and one network port in its list (so that no "no serial port" box waits).
X11 through libX11 (ctypes), so nothing but Python and Xvfb is needed.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
Window = ctypes.c_ulong
Atom = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = Atom
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
X.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                                 ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


ClientMessage = 33
IsViewable = 2


class Screen:
    def __init__(self, name):
        self.display = X.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open the display " + name)
        self.atom = lambda n: X.XInternAtom(self.display, n.encode(), 0)

    def cardinal(self, window, name):
        kind, fmt, count, after, data = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if X.XGetWindowProperty(self.display, window, self.atom(name), 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
            return None
        value = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
        X.XFree(data)
        return value

    def shown_windows(self, pid):
        """The program's mapped top-level windows (those that carry its _NET_WM_PID)."""
        root, parent, children, count = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
        X.XQueryTree(self.display, X.XDefaultRootWindow(self.display), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(children), ctypes.byref(count))
        found = []
        for i in range(count.value):
            window = children[i]
            attributes = XWindowAttributes()
            if X.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)) == 0:
                continue
            if attributes.map_state == IsViewable and self.cardinal(window, "_NET_WM_PID") == pid:
                found.append((window, attributes.width, attributes.height))
        if count.value:
            X.XFree(children)
        return found

    def close(self, window):
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = 0  # CurrentTime
        X.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        X.XFlush(self.display)


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    ready, _, _ = select.select([read], [], [], 15)
    number = os.read(read, 32).decode().strip() if ready else ""
    os.close(read)
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb gave no display")
    return xvfb, ":" + number


def one_run(program, arguments, display, home):
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=home,
                       KT540_PORTS="1=rfc2217://127.0.0.1:9")
    environment.pop("WAYLAND_DISPLAY", None)
    screen = Screen(display)
    process = subprocess.Popen([program] + arguments, env=environment, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    try:
        # The splash shows for 2 s; the main window is then the only window.
        deadline = time.monotonic() + 20
        main = None
        seen_two = False
        while time.monotonic() < deadline and process.poll() is None:
            shown = screen.shown_windows(process.pid)
            seen_two = seen_two or len(shown) > 1
            if len(shown) == 1 and seen_two:
                main = shown[0]
                break
            time.sleep(0.02)
        if main is None:
            raise RuntimeError("the main window did not show alone within 20 s (exit %s)" % process.poll())
        time.sleep(0.5)  # the window settled, as an operator's close comes
        closed = time.monotonic()
        screen.close(main[0])
        try:
            code = process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise RuntimeError("the program had not ended 30 s after its window was closed")
        took = time.monotonic() - closed
        if code != 0:
            raise RuntimeError("the program ended with %d: %s" % (code, process.stderr.read().decode(errors="replace")[-300:]))
        return took
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        X.XCloseDisplay(screen.display)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--bound", type=float, default=1.0)
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    if not shutil.which("Xvfb"):
        print("close_time.py: Xvfb is not installed (scripts/setup.sh)")
        return 1
    xvfb, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="kt540-close.")
    try:
        figures = [one_run(options.program, options.arguments, display, home) for _ in range(options.runs)]
    except RuntimeError as e:
        print("close_time.py: FAIL: %s" % e)
        return 1
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)
    said = ", ".join("%.0f ms" % (f * 1000) for f in figures)
    print("close_time.py: from the window's close to the program's end: %s (slowest %.0f ms, bound %.0f ms)"
          % (said, max(figures) * 1000, options.bound * 1000))
    return 0 if max(figures) <= options.bound else 1


if __name__ == "__main__":
    sys.exit(main())
