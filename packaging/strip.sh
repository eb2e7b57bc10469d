#!/bin/sh
# The strip of the packages' binaries (CMAKE_STRIP in scripts/package.sh):
# also the compiler's and linker's notes, which nothing at run time reads, as
# Debian's own packages have them removed.
exec strip --remove-section=.comment --remove-section=.note "$@"
