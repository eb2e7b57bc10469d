#!/usr/bin/env python3
"""The window at 100, 125, 150 and 200 % scale: a copy of Wine's prefix
with the screen's dots per inch set (HKCU\\Control Panel\\Desktop\\LogPixels,
which Wine reads when its server starts), the window driven at each by
window_driver --scale, which checks its frame at that scale and the whole of
every answer, then again after a move to a screen of twice the scale.

Usage: window_scale.py WINDOW_DRIVER PROGRAM_DIR CASES DRIVE WINE...
       (WINE: the emulator's command, env VAR=VALUE... wine; DRIVE: the Wine
       drive of the Linux root, prefixed to Linux paths)
"""
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120
SCALES = (96, 120, 144, 192)


def prefix_copy(prefix, copy):
    """The registry copied (Wine rewrites it), the files linked: a
    program writes new files there, never into Wine's own."""
    os.makedirs(copy)
    for name in os.listdir(prefix):
        source = os.path.join(prefix, name)
        if name.endswith(".reg"):
            shutil.copy2(source, copy)
        elif name == "drive_c":
            subprocess.run(["cp", "-al", source, copy], check=True)
        else:
            subprocess.run(["cp", "-a", source, copy], check=True)


def main():
    driver, program_dir, cases, drive, emulator = (sys.argv[1], sys.argv[2], sys.argv[3],
                                                   sys.argv[4], sys.argv[5:])
    env = dict(os.environ)
    wine = []
    for word in emulator:
        if word == "env":
            continue
        if "=" in word and not wine:
            name, value = word.split("=", 1)
            env[name] = value
        else:
            wine.append(word)
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "wine")
        prefix_copy(env["WINEPREFIX"], prefix)
        env["WINEPREFIX"] = prefix
        server = ["wineserver"]

        def run(*command):
            return subprocess.run(list(command), env=env, capture_output=True, timeout=TIMEOUT)

        try:
            for dpi in SCALES:
                run(*wine, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                    "REG_DWORD", "/d", str(dpi), "/f")
                # The setting takes effect with the next server.
                run(*server, "-k")
                run(*server, "-w")
                done = run(*wine, driver, "--scale", str(dpi), drive + program_dir, drive + cases)
                out = done.stdout.decode("utf-8", "replace")
                print(f"--- {dpi} dpi ({dpi * 100 // 96} %)\n{out}", end="")
                if done.returncode != 0:
                    failures += 1
        finally:
            run(*server, "-k")
            run(*server, "-w")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
