#!/usr/bin/env python3
"""Hostile peers against two real games, played by hand and not run by CTest.

Hank hosts from the multiplayer screen and Bob joins by a double click on the listed game, each velvet-run in
a copy of the sample game folder on a virtual X server of its own, driven through xdotool. The attackers speak
to them over the loopback from this script, built from the frame format (12-byte header: target, message id,
length with the header, int32 little-endian).

  crowd     idle connections from 40 addresses (127.0.0.2 on), each opened again as soon as the host closes
            it, while Bob joins: the time from his double click to his lobby's line that names him.
  reconnect a peer that greets, sends 100 frames of unknown messages, closes and comes back, as fast as the
            host takes it, for 20 s: the host's log lines a second.
  junk      datagrams of every size but an announcement's, from the host's own address, at Bob's listening
            port while his multiplayer screen lists Hank's game: whether the game is listed and stays.
  (without crowd, Bob joins alone, for comparison); the join time ends at the line in Bob's log that
            names him as a player of the lobby
  chat      once joined, Bob types chat lines of characters never drawn before, a line every 0.5 s, for 60 s:
            the host's resident memory and whether both still answer.

Every wait is for a line of a game's log (Console.RTF) or a socket event, with a limit far past any pace.
Usage: net_attacks.py VELVET_RUN GAME_DIR GRS_WRITE [attack ...]; figures go to stdout, screenshots and logs
to the work folder it names.
"""
import os
import random
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

MULTIPLAYER_ITEM = (230, 322)
CREATE_BUTTON = (490, 69)
FIRST_GAME_ROW = (200, 207)
STEP_LIMIT = 300.0

exe, game, grs_write = (os.path.realpath(a) for a in sys.argv[1:4])
attacks = sys.argv[4:] or ["junk", "crowd", "reconnect", "chat"]
work = tempfile.mkdtemp(prefix="net-attacks-")
port = 20000 + random.randrange(20000)
children = []


def log(role):
    return os.path.join(work, role, "Console.RTF")


def lines(role):
    try:
        with open(log(role), "rb") as f:
            return [l.decode("utf-8", "replace").rstrip("\r\n") for l in f]
    except OSError:
        return []


def wait_logged(role, pattern, after=0, action=None, limit=STEP_LIMIT):
    """Seconds until the role's log holds a line matching pattern past line `after`; does action every 2 s."""
    start = time.monotonic()
    rx = re.compile(r"\\cf0 " + pattern + r"\\par$")
    next_action = start
    while True:
        if any(rx.match(l) for l in lines(role)[after:]):
            return time.monotonic() - start
        if time.monotonic() - start > limit:
            raise SystemExit(f"the {role}'s log never said '{pattern}'")
        if action is not None and time.monotonic() >= next_action:
            action()
            next_action = time.monotonic() + 2.0
        time.sleep(0.05)


def xdo(role, *args):
    subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": displays[role]}, check=False)


def click(role, at, double=False):
    xdo(role, "mousemove_relative", "--", "-4000", "-4000")
    time.sleep(0.2)
    xdo(role, "mousemove_relative", str(at[0]), str(at[1]))
    time.sleep(0.2)
    if double:
        xdo(role, "mousedown", "1", "sleep", "0.06", "mouseup", "1", "sleep", "0.06", "mousedown", "1", "sleep",
            "0.06", "mouseup", "1")
    else:
        xdo(role, "mousedown", "1", "sleep", "0.2", "mouseup", "1")


def shot(role, name):
    path = os.path.join(work, f"{name}.png")
    subprocess.run(["import", "-window", "root", path], env={**os.environ, "DISPLAY": displays[role]}, check=False)
    return path


displays = {}
pids = {}


def start(role, name):
    folder = os.path.join(work, role)
    shutil.copytree(game, folder)
    os.makedirs(os.path.join(folder, "settings"), exist_ok=True)
    subprocess.run([grs_write, os.path.join(folder, "settings", "VelvetRun.GRS"), "--career", "--player", name,
                    "--game", "Hank's game", "--low-detail"], check=True)
    # A game that finds no display (a server number taken by another) runs headless: it starts again on a new
    # server, three times.
    for _ in range(3):
        read, write = os.pipe()
        display = 1000 + random.randrange(30000)
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-displayfd", str(write), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        children.append(xvfb)
        os.close(write)
        ready, _, _ = select.select([read], [], [], 30.0)
        if not ready or not os.read(read, 64):
            continue
        displays[role] = f":{display}"
        env = {**os.environ, "DISPLAY": displays[role], "XDG_CONFIG_HOME": os.path.join(folder, "settings"),
               "VR_GAME_PORT": str(port), "VR_BROADCAST_ADDRESS": "127.255.255.255", "SDL_AUDIODRIVER": "dummy",
               "LP_NUM_THREADS": "1"}
        env.pop("SDL_VIDEODRIVER", None)
        out_path = os.path.join(work, f"{role}.out")
        proc = subprocess.Popen([exe, "-M", "-W2"], cwd=folder, env=env, stdout=open(out_path, "wb"),
                                stderr=subprocess.STDOUT)
        children.append(proc)
        pids[role] = proc.pid
        for _ in range(600):
            if b"running headless" in open(out_path, "rb").read():
                break
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                                   env={**os.environ, "DISPLAY": displays[role]}, capture_output=True)
            if found.returncode == 0 and found.stdout.strip():
                return
            time.sleep(0.1)
        proc.terminate()
        proc.wait()
        xvfb.terminate()
        xvfb.wait()
    raise SystemExit(f"the {role}'s game showed no window")


def resident_mb(role):
    with open(f"/proc/{pids[role]}/status") as f:
        for l in f:
            if l.startswith("VmRSS:"):
                return int(l.split()[1]) / 1024.0
    return 0.0


def frame(target, message, payload=b""):
    return struct.pack("<iii", target, message, len(payload) + 12) + payload


class Crowd:
    """Idle connections from many addresses, each opened again once the host closes it."""

    def __init__(self, addresses, each):
        self.sockets = {}
        self.reopened = 0
        for a in range(addresses):
            for _ in range(each):
                self.open(f"127.0.0.{2 + a}")

    def open(self, source):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((source, 0))
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        self.sockets[s] = source

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            readable, _, _ = select.select(list(self.sockets), [], [], 0.05)
            for s in readable:
                try:
                    gone = s.recv(4096) == b""
                except OSError:
                    gone = True
                if gone:
                    source = self.sockets.pop(s)
                    s.close()
                    self.open(source)
                    self.reopened += 1

    def close(self):
        for s in self.sockets:
            s.close()


def host_and_join(crowd=None):
    """Hank hosts, Bob joins; returns seconds from Bob's double click to his lobby's line naming him."""
    wait_logged("host", r"kxMPScreen: shown \(local network\)", action=lambda: click("host", MULTIPLAYER_ITEM))
    wait_logged("host", r"kxMPScreen: the lobby opens \(hosting\)", action=lambda: click("host", CREATE_BUTTON))
    wait_logged("client", r"kxMPScreen: shown \(local network\)", action=lambda: click("client", MULTIPLAYER_ITEM))
    wait_logged("client", r"kxMPScreen: Hank's game is listed")
    if crowd is not None:
        crowd.pump(5.0)
    start_at = time.monotonic()
    clicked_at = None
    clicked_time = 0.0
    sent_back = 0
    # Bob's own lobby lists him once the host has taken him (the host's line about him may be held back by the
    # limit its log puts on the crowd's addresses together).
    while not any(re.search(r"kxNewCarMPSection: player [0-9]* is Bob", l) for l in lines("client")):
        if time.monotonic() - start_at > STEP_LIMIT:
            raise SystemExit("Bob never got in")
        # Once more only when the joiner was sent back to the multiplayer screen.
        # Again when the joiner was sent back to the multiplayer screen, or when the double click was not
        # seen (the lobby did not open within 3 s).
        since = lines("client")[clicked_at:] if clicked_at is not None else []
        back = any("kxMPScreen: shown" in l for l in since)
        unseen = not any("lobby opens (joined)" in l for l in since) and time.monotonic() - clicked_time > 3.0
        if clicked_at is None or back or unseen:
            sent_back += 1 if back else 0
            clicked_at = len(lines("client"))
            clicked_time = time.monotonic()
            click("client", FIRST_GAME_ROW, double=True)
        if crowd is not None:
            crowd.pump(0.2)
        else:
            time.sleep(0.2)
    if sent_back:
        print(f"join: Bob was sent back to the multiplayer screen {sent_back} times")
    # A double click the list did not take (a slow frame of Bob's game) is not the host's doing: the time
    # counts from the last one.
    return time.monotonic() - clicked_time


def lines_per_second(role, since, seconds):
    return (len(lines(role)) - since) / seconds


def main():
    start("host", "Hank")
    start("client", "Bob")
    if "junk" in attacks:
        wait_logged("client", r"kxMPScreen: shown \(local network\)", action=lambda: click("client", MULTIPLAYER_ITEM))
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sender.bind(("127.0.0.1", 0))
        sender.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        sender.setblocking(False)
        before = len(lines("client"))
        sent = 0
        start_at = time.monotonic()
        listed_at = None
        wait_logged("host", r"kxMPScreen: shown \(local network\)", action=lambda: click("host", MULTIPLAYER_ITEM))
        create_at = 0.0
        while time.monotonic() - start_at < 20.0:
            hosting = any("the lobby opens (hosting)" in l for l in lines("host"))
            if not hosting and time.monotonic() >= create_at:
                click("host", CREATE_BUTTON)
                create_at = time.monotonic() + 2.0
            for size in range(1, 201):
                try:
                    sender.sendto(b"\0" * (size + 1 if size == 140 else size), ("127.255.255.255", port))
                    sent += 1
                except BlockingIOError:
                    pass
            if listed_at is None and any("Hank's game is listed" in l for l in lines("client")):
                listed_at = time.monotonic() - start_at
            time.sleep(0.004)
        took = time.monotonic() - start_at
        print(f"junk: {sent / took:.0f} datagrams/s for {took:.0f} s; game listed after "
              f"{listed_at if listed_at is None else round(listed_at, 2)} s; client log "
              f"{lines_per_second('client', before, took):.2f} lines/s")
        print("junk screenshot:", shot("client", "junk-client"))
        sender.close()
    if "crowd" in attacks:
        crowd = Crowd(40, 1)
        before = len(lines("host"))
        start_at = time.monotonic()
        joined = host_and_join(crowd)
        crowd.pump(10.0)
        took = time.monotonic() - start_at
        print(f"crowd: 40 addresses, {crowd.reopened} reopened; Bob in {joined:.2f} s after the double click that was taken; "
              f"host log {lines_per_second('host', before, took):.2f} lines/s over {took:.0f} s")
        log_lines = lines("client")
        opened = max(i for i, l in enumerate(log_lines) if "lobby opens (joined)" in l)
        connected = not any("kxMPScreen: shown" in l for l in log_lines[opened:])
        print("crowd: Bob still in the lobby:", connected, "screenshot:", shot("client", "crowd-client"))
        crowd.close()
    else:
        print(f"no crowd: Bob in {host_and_join():.2f} s after the double click that was taken")
    if "reconnect" in attacks:
        before = len(lines("host"))
        start_at = time.monotonic()
        rounds = 0
        while time.monotonic() - start_at < 20.0:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            payload = frame(0, 0) + b"".join(frame(random.randrange(1, 1 << 30), random.randrange(1, 1 << 30), b"x")
                                             for _ in range(100))
            s.sendall(payload)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            time.sleep(0.016)
            s.close()
            rounds += 1
        took = time.monotonic() - start_at
        print(f"reconnect: {rounds} connections of 100 frames each in {took:.0f} s; host log "
              f"{lines_per_second('host', before, took):.2f} lines/s")
    if "chat" in attacks:
        before_mb = resident_mb("host")
        start_at = time.monotonic()
        base = 0x4E00
        lines_sent = 0
        while time.monotonic() - start_at < 60.0:
            text = "".join(chr(base + lines_sent * 20 + i) for i in range(20))
            xdo("client", "type", "--delay", "1", text)
            xdo("client", "key", "Return")
            lines_sent += 1
            time.sleep(0.5)
        took = time.monotonic() - start_at
        host_chat = sum(1 for l in lines("host") if "kxNewCarMPSection: chat: Bob:" in l)
        print(f"chat: {lines_sent} lines of 20 new characters in {took:.0f} s; the host logged {host_chat} chat "
              f"lines; host resident {before_mb:.0f} -> {resident_mb('host'):.0f} MB")
        print("chat screenshots:", shot("host", "chat-host"), shot("client", "chat-client"))
    print("work folder:", work)


try:
    main()
finally:
    for child in reversed(children):
        child.terminate()
    for child in children:
        child.wait()
