#!/usr/bin/env python3
"""The Windows zip and installer as a user meets them, under Wine.

Usage: test_packages.py ZIP SETUP WINDOW_DRIVER CASES
       (WINEPREFIX, DISPLAY and the rest set by the caller)

The zip unpacks into a folder named 测试 目录 and answers from there, its
window too; the installer installs silently under Program Files with its
Start-menu folder and its entry in Apps & features, the installed window and
program answer, and the silent uninstall removes every file, folder and key
it made. The window is driven by tests/windows/window_driver.c on the first
case of the window's table.
"""
import os
import subprocess
import sys
import tempfile
import time
import zipfile

TIMEOUT = 180
KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvane"
ANSWER = ["   该号码的供应商为：中国移动", "   该号码的归属地为：北京"]
FOLDER_FILES = {
    "zorvane.exe", "zorvane-lookup.exe", "zorvane-db.exe", "zorvane.dll", "README.txt",
    "Source/Mobile_DB.dat", "Source/SkinH_EL.dll", "Source/vexa.she", "lib/zorvane.lib", "include/zorvane/zorvane.h",
    "include/zorvane/database.h", "include/zorvane/export.h", "include/zorvane/version.h",
    "licences/NOTICE.txt", "licences/Apache-2.0.txt", "licences/gcc-runtime.txt",
    "licences/mingw-w64.txt",
}

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}:\n  expected {expected!r}\n  got      {got!r}")


def wine(*args, data=b""):
    done = subprocess.run(["wine", *args], input=data, capture_output=True, timeout=TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def tree(root):
    """Every file and folder under root, relative, but Wine's and Windows'
    temporary folders, where an uninstaller runs from a copy of itself."""
    found = set()
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if "temp" in rel.lower().split(os.sep):
            continue
        found.update(os.path.join(rel, name) for name in dirs + files)
    return found


def key_exists():
    return subprocess.run(["wine", "reg", "query", KEY], capture_output=True,
                          timeout=TIMEOUT).returncode == 0


def window_answers(folder):
    # Wine's drive Z: is the Linux root.
    status, out = wine(DRIVER, "--smoke", "Z:" + folder, "Z:" + CASES)
    return status == 0 or out


def window_answers_by_shortcut(shortcut, folder):
    # The shell starts the shortcut's program and returns; the driver finds
    # that program's window and drives it.
    if not os.path.exists(shortcut):
        return "no shortcut"
    # The started program would hold output pipes open till it ends.
    subprocess.run(["wine", "start", "/unix", shortcut], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=TIMEOUT)
    status, out = wine(DRIVER, "--attach", "Z:" + folder, "Z:" + CASES)
    return status == 0 or out


def main():
    global DRIVER, CASES
    zip_path, setup, DRIVER, CASES = sys.argv[1:5]
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")

    # The zip: exactly the program folder, working from any folder name.
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        top = names[0].split("/")[0]
        check("the zip's files", {n[len(top) + 1:] for n in names if not n.endswith("/")},
              FOLDER_FILES)
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "测试 目录")
            archive.extractall(folder)
            program = os.path.join(folder, top, "zorvane-lookup.exe")
            status, out = wine(program, "13800138000")
            check("the unzipped program", (status, out.splitlines()[1:3]), (0, ANSWER))
            check("the unzipped window", window_answers(os.path.join(folder, top)), True)

    # The installer, silent.
    before = tree(drive_c)
    check("no entry before", key_exists(), False)
    status, _ = wine(setup, "/S")
    check("silent install", status, 0)
    installed = os.path.join(drive_c, "Program Files", "Zorvane")
    check("installed files", {os.path.relpath(os.path.join(d, f), installed).replace(os.sep, "/")
                              for d, _, fs in os.walk(installed) for f in fs},
          FOLDER_FILES | {"uninstall.exe"})
    status, out = wine(os.path.join(installed, "zorvane-lookup.exe"), "13800138000")
    check("the installed program", (status, out.splitlines()[1:3]), (0, ANSWER))
    check("the installed window", window_answers(installed), True)
    check("its entry in Apps & features", key_exists(), True)
    status, out = wine("reg", "query", KEY, "/v", "QuietUninstallString")
    check("its silent uninstall command", "uninstall.exe\" /S" in out, True)
    menu = os.path.join(drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                        "Zorvane")
    check("its Start-menu folder", sorted(os.listdir(menu)) if os.path.isdir(menu) else [],
          ["Uninstall Zorvane.lnk", "Zorvane README.lnk", "Zorvane.lnk"])
    check("the window started by its shortcut",
          window_answers_by_shortcut(os.path.join(menu, "Zorvane.lnk"), installed), True)

    # The uninstaller runs from a copy of itself and returns at once: wait
    # (bounded) until it is done.
    status, _ = wine(os.path.join(installed, "uninstall.exe"), "/S")
    if status != 0 and os.path.exists(os.path.join(installed, "uninstall.exe")) and key_exists():
        # Now and then (about one run in six here) Wine fails to start the
        # uninstaller's copy of itself: status 1 and nothing done. Once more;
        # a second failure is the uninstaller's.
        print(f"packages: the uninstaller did not start (status {status}), once more")
        time.sleep(2)
        status, _ = wine(os.path.join(installed, "uninstall.exe"), "/S")
    check("silent uninstall", status, 0)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and (os.path.exists(installed) or key_exists()):
        time.sleep(1)
    check("nothing left behind", sorted(tree(drive_c) - before), [])
    check("no entry after", key_exists(), False)

    for failure in failures:
        print(failure, file=sys.stderr)
    print("packages: " + ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
