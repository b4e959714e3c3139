#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A pointer for a headless wlroots compositor (sway), whose seat has none.

    wlpointer.py serve SOCKET WIDTH HEIGHT
        connects to the compositor ($WAYLAND_DISPLAY), creates one virtual
        pointer (zwlr_virtual_pointer_v1) on a layout of WIDTH x HEIGHT and
        keeps it for as long as it runs, so that the seat has a pointer from
        the start and every client binds to it; then takes commands on the
        Unix socket SOCKET.
    wlpointer.py click SOCKET X Y BUTTON COUNT
        moves the pointer to X,Y and clicks BUTTON (1 left, 2 middle,
        3 right) COUNT times, or turns the wheel (4 up, 5 down) COUNT
        notches; returns once the compositor has handled it.
    wlpointer.py move SOCKET X Y
        moves the pointer to X,Y, and no more.

It speaks the Wayland wire protocol itself: Debian 12 has no client of the
virtual-pointer protocol that keeps its pointer between clicks.
"""

import os
import socket
import struct
import sys
import time

# Linux input button codes, by X11 button number.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
# Between the clicks of a double click, and between press and release: well
# inside every toolkit's double-click interval.
CLICK_GAP = 0.08
PRESS_HOLD = 0.03


def fail(message):
    sys.stderr.write("wlpointer: %s\n" % message)
    sys.exit(1)


def wayland_socket_path():
    display = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    if os.path.isabs(display):
        return display
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if not runtime:
        fail("XDG_RUNTIME_DIR is not set")
    return os.path.join(runtime, display)


class Wayland:
    """Just enough of a Wayland client: requests out, events in."""

    DISPLAY = 1

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""
        self.globals = {}

    def new_id(self):
        object_id = self.next_id
        self.next_id += 1
        return object_id

    def send(self, object_id, opcode, payload=b""):
        size = 8 + len(payload)
        self.sock.sendall(struct.pack("<II", object_id, (size << 16) | opcode) + payload)

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def read_event(self):
        while True:
            if len(self.buffer) >= 8:
                object_id, word = struct.unpack_from("<II", self.buffer)
                size = word >> 16
                if len(self.buffer) >= size:
                    payload = self.buffer[8:size]
                    self.buffer = self.buffer[size:]
                    return object_id, word & 0xFFFF, payload
            chunk = self.sock.recv(65536)
            if not chunk:
                fail("the compositor closed the connection")
            self.buffer += chunk

    def roundtrip(self, registry=None):
        """wl_display.sync; handles events (registry globals, errors) until done."""
        callback = self.new_id()
        self.send(self.DISPLAY, 0, struct.pack("<I", callback))
        while True:
            object_id, opcode, payload = self.read_event()
            if object_id == callback and opcode == 0:
                return
            if object_id == self.DISPLAY and opcode == 0:
                _, code, length = struct.unpack_from("<III", payload)
                fail("protocol error %d: %s" % (code, payload[12:12 + length - 1].decode()))
            if object_id == registry and opcode == 0:
                name, length = struct.unpack_from("<II", payload)
                interface = payload[8:8 + length - 1].decode()
                (version,) = struct.unpack_from("<I", payload, 8 + length + (-length % 4))
                self.globals[interface] = (name, version)

    def bind(self, registry, interface, version):
        if interface not in self.globals:
            fail("the compositor offers no %s" % interface)
        name, offered = self.globals[interface]
        object_id = self.new_id()
        self.send(registry, 0, struct.pack("<I", name) + self.string(interface)
                  + struct.pack("<II", min(version, offered), object_id))
        return object_id


class VirtualPointer:
    MOTION_ABSOLUTE, BUTTON, FRAME, AXIS_SOURCE, AXIS_DISCRETE = 1, 2, 4, 5, 7
    # wl_pointer's vertical axis, a wheel's source, and a notch as libinput
    # reports a mouse wheel's (15 units).
    VERTICAL, WHEEL, NOTCH = 0, 0, 15

    def __init__(self, width, height):
        self.wayland = Wayland(wayland_socket_path())
        registry = self.wayland.new_id()
        self.wayland.send(Wayland.DISPLAY, 1, struct.pack("<I", registry))
        self.wayland.roundtrip(registry)
        seat = self.wayland.bind(registry, "wl_seat", 1)
        manager = self.wayland.bind(registry, "zwlr_virtual_pointer_manager_v1", 1)
        self.pointer = self.wayland.new_id()
        self.wayland.send(manager, 0, struct.pack("<II", seat, self.pointer))
        self.wayland.roundtrip()
        self.width, self.height = width, height

    @staticmethod
    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def event(self, opcode, *args):
        self.wayland.send(self.pointer, opcode, struct.pack("<I%dI" % len(args), self.now(), *args))
        self.wayland.send(self.pointer, self.FRAME)

    def move(self, x, y):
        self.event(self.MOTION_ABSOLUTE, x, y, self.width, self.height)
        self.wayland.roundtrip()

    def wheel(self, x, y, notches):
        self.move(x, y)
        step = 1 if notches > 0 else -1
        for _ in range(abs(notches)):
            self.wayland.send(self.pointer, self.AXIS_SOURCE, struct.pack("<I", self.WHEEL))
            self.wayland.send(self.pointer, self.AXIS_DISCRETE, struct.pack(
                "<IIii", self.now(), self.VERTICAL, step * self.NOTCH * 256, step))
            self.wayland.send(self.pointer, self.FRAME)
            self.wayland.roundtrip()

    def click(self, x, y, button, count):
        self.move(x, y)
        for index in range(count):
            if index:
                time.sleep(CLICK_GAP)
            self.event(self.BUTTON, BUTTONS[button], 1)
            self.wayland.roundtrip()
            time.sleep(PRESS_HOLD)
            self.event(self.BUTTON, BUTTONS[button], 0)
            self.wayland.roundtrip()


def serve(path, width, height):
    pointer = VirtualPointer(width, height)
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    while True:
        connection, _ = server.accept()
        with connection:
            request = connection.makefile().readline().split()
            try:
                numbers = [int(word) for word in request]
                if len(numbers) == 2:
                    pointer.move(*numbers)
                elif len(numbers) == 4 and numbers[2] in BUTTONS and numbers[3] >= 1:
                    pointer.click(*numbers)
                elif len(numbers) == 4 and numbers[2] in (4, 5) and numbers[3] >= 1:
                    x, y, button, count = numbers
                    pointer.wheel(x, y, count if button == 5 else -count)
                else:
                    raise ValueError
            except ValueError:
                connection.sendall(b"error: expected X Y [BUTTON(1-5) COUNT]\n")
                continue
            connection.sendall(b"ok\n")


def request(path, arguments):
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.settimeout(30)
    client.connect(path)
    client.sendall((" ".join(arguments) + "\n").encode())
    reply = client.makefile().readline().strip()
    if reply != "ok":
        fail(reply or "no reply from the pointer")


def main(argv):
    if len(argv) == 5 and argv[1] == "serve":
        serve(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) == 7 and argv[1] == "click" or len(argv) == 5 and argv[1] == "move":
        request(argv[2], argv[3:])
    else:
        fail("usage: wlpointer.py serve SOCKET WIDTH HEIGHT | click SOCKET X Y BUTTON COUNT | "
             "move SOCKET X Y")


if __name__ == "__main__":
    main(sys.argv)
