/* What marks libzorvane's API in its headers, for C and C++ alike: exported
 * from the shared library, and on Windows imported by the programs that use
 * its DLL. CMake defines ZORVANE_BUILDING while it compiles the library, and
 * ZORVANE_STATIC for the programs that link the library's code statically
 * (which on Windows neither import nor export it). */
#ifndef ZORVANE_EXPORT_H
#define ZORVANE_EXPORT_H

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(ZORVANE_STATIC)
#define ZORVANE_EXPORT
#elif defined(ZORVANE_BUILDING)
#define ZORVANE_EXPORT __declspec(dllexport)
#else
#define ZORVANE_EXPORT __declspec(dllimport)
#endif
#else
#define ZORVANE_EXPORT __attribute__((visibility("default")))
#endif

#endif /* ZORVANE_EXPORT_H */
