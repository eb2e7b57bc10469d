"""Prints where a package goes under an install prefix, relative to it, as
this Python's own sysconfig lays it out (Debian's schemes where they exist).

    python3 site_dir.py PREFIX
"""
import os
import site
import sys
import sysconfig


def site_dir(prefix: str) -> str:
    prefix = os.path.normpath(prefix)
    schemes = sysconfig.get_scheme_names()
    if prefix == "/usr" and "deb_system" in schemes:
        # Debian's own packages: /usr/lib/python3/dist-packages.
        path = sysconfig.get_path("platlib", "deb_system", vars={"platbase": "/usr"})
    elif prefix == "/usr/local" and "posix_local" in schemes:
        # Debian's scheme for /usr/local: {platbase}/local/lib/..., platbase /usr.
        path = sysconfig.get_path("platlib", "posix_local", vars={"platbase": "/usr"})
    elif prefix == os.path.normpath(site.getuserbase()):
        path = sysconfig.get_path("platlib", "posix_user")
    else:
        path = sysconfig.get_path(
            "platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(path, prefix)


if __name__ == "__main__":
    print(site_dir(sys.argv[1]))
