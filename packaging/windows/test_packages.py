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

While the installed window runs, neither the installer nor the uninstaller
changes a thing: silently they fail with status 3, and the installer's box
(in Chinese) cancels with nothing done; tests/windows/installer_driver.c
plays the user. Installed into a new nested folder, the uninstaller removes
the folders the install made, while they are empty. The shipped programs
carry no debugging sections.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

TIMEOUT = 180
KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvane"
# The status of a silent installer or uninstaller that found the program running.
EXIT_RUNNING = 3
# And what the interactive one asks.
RUNNING_TEXT = ("Zorvane 正在运行：它的窗口或命令行程序还开着。\r\n\r\n"
                "请先关闭它，再点“重试”；点“取消”则不作任何改动。")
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


def installer_driver(*args):
    """tests/windows/installer_driver.c, built beside the window's driver."""
    return wine(os.path.join(os.path.dirname(DRIVER), "installer_driver.exe"), *args)


def snapshot(folders):
    """Every file's bytes under the folders, and the uninstall key's values."""
    files = {}
    for root in folders:
        for folder, _, names in os.walk(root):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    files[os.path.join(folder, name)] = hashlib.sha256(f.read()).hexdigest()
    return files, wine("reg", "query", KEY)


def windows_path(drive_c, path):
    return "C:\\" + os.path.relpath(path, drive_c).replace(os.sep, "\\")


def check_running_copy(setup, installed, menu, drive_c):
    """With the installed window up: the installer and the uninstaller, silent
    or not, change nothing."""
    window = subprocess.Popen(["wine", os.path.join(installed, "zorvane.exe")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check("the installed window comes up", installer_driver("wait-window")[0], 0)
        before = snapshot([installed, menu])
        status, _ = wine(setup, "/S")
        check("silent install over the running window", status, EXIT_RUNNING)
        check("  leaves everything as it was", snapshot([installed, menu]) == before, True)
        # The uninstaller run as its own copy does, from elsewhere with _?=,
        # so that its status is its own (the registered command returns at once).
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "uninstall.exe")
            shutil.copy(os.path.join(installed, "uninstall.exe"), copy)
            status, _ = installer_driver(
                "run", f'"Z:{copy}" /S _?={windows_path(drive_c, installed)}')
        check("silent uninstall under the running window", status, EXIT_RUNNING)
        check("  leaves everything as it was", snapshot([installed, menu]) == before, True)
        setup_run = subprocess.Popen(["wine", setup], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        status, out = installer_driver("box", "cancel")
        title, _, text = out.partition("\n")
        check("the installer's box", (status, title.endswith(" 安装"), text.rstrip("\n")),
              (0, True, RUNNING_TEXT))
        try:
            check("the installer cancelled", setup_run.wait(timeout=TIMEOUT), 1)
        except subprocess.TimeoutExpired:
            setup_run.kill()
            check("the installer cancelled", "still running", 1)
        check("  leaves everything as it was", snapshot([installed, menu]) == before, True)
        # Retry once the window is closed: the install goes on, through its
        # pages, and is done.
        setup_run = subprocess.Popen(["wine", setup], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        check("the installer's box again", installer_driver("box", "none")[0], 0)
        check("the window closes", installer_driver("close-window")[0], 0)
        window.wait(timeout=TIMEOUT)
        check("retry, install, close", [installer_driver(*step)[0] for step in
                                        [("box", "retry"), ("press", "安装"), ("press", "关闭")]],
              [0, 0, 0])
        try:
            check("the installer after retry", setup_run.wait(timeout=TIMEOUT), 0)
        except subprocess.TimeoutExpired:
            setup_run.kill()
            check("the installer after retry", "still running", 0)
        # (The shortcuts are made afresh, with the target's times in them.)
        check("  installs the same files again", snapshot([installed])[0],
              {path: digest for path, digest in before[0].items() if path.startswith(installed)})
    finally:
        if window.poll() is None:
            check("the window closes", installer_driver("close-window")[0], 0)
            try:
                window.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                window.kill()


def check_made_folders(setup, drive_c):
    """Installed into folders the install makes, the uninstall removes them
    while empty; a folder that holds a file of the user's stays."""
    top = os.path.join(drive_c, "程序 文件")
    installed = os.path.join(top, "号码 查询")
    for user_file in [None, os.path.join(top, "用户的.txt")]:
        status, _ = installer_driver("run", f'"Z:{setup}" /S /D={windows_path(drive_c, installed)}')
        check("install into a new nested folder", (status, os.path.isfile(
            os.path.join(installed, "zorvane.exe"))), (0, True))
        if user_file:
            with open(user_file, "w") as f:
                f.write("mine")
        status, _ = wine(os.path.join(installed, "uninstall.exe"), "/S")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and (os.path.exists(installed) or key_exists()):
            time.sleep(1)
        remains = sorted(os.listdir(top)) if os.path.isdir(top) else None
        check(f"what remains of the made folders (user's file: {user_file is not None})",
              (status, remains), (0, ["用户的.txt"] if user_file else None))
    shutil.rmtree(top, ignore_errors=True)


def check_stripped(zip_path):
    """No debugging sections in what is shipped: they double the programs' size."""
    with zipfile.ZipFile(zip_path) as archive, tempfile.TemporaryDirectory() as scratch:
        for name in archive.namelist():
            if not name.endswith((".exe", ".dll")):
                continue
            path = archive.extract(name, scratch)
            sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", path], check=True,
                                      capture_output=True, text=True, timeout=TIMEOUT).stdout
            check(f"debugging sections of {name}", [line.split()[1] for line in sections.splitlines()
                                                   if ".debug" in line], [])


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
          ["Zorvane 说明.lnk", "Zorvane.lnk", "卸载 Zorvane.lnk"])
    check("the window started by its shortcut",
          window_answers_by_shortcut(os.path.join(menu, "Zorvane.lnk"), installed), True)
    check_running_copy(setup, installed, menu, drive_c)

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
    check_made_folders(setup, drive_c)
    check("nothing left behind the made folders", sorted(tree(drive_c) - before), [])
    check_stripped(zip_path)

    for failure in failures:
        print(failure, file=sys.stderr)
    print("packages: " + ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
