# What the Windows build takes from elsewhere, as Debian has it: SQLite
# compiled from its source package (scripts/windows.sh makes the
# amalgamation), GoogleTest from its sources, CLI11's headers. Included before
# the project's warning flags, which are for our code alone.

set(ZORVANE_SQLITE_SOURCE_DIR "" CACHE PATH "The folder with SQLite's sqlite3.c and sqlite3.h")
if(NOT EXISTS "${ZORVANE_SQLITE_SOURCE_DIR}/sqlite3.c")
  message(FATAL_ERROR "ZORVANE_SQLITE_SOURCE_DIR has no sqlite3.c: scripts/windows.sh makes it")
endif()
add_library(zorvane_sqlite3 STATIC ${ZORVANE_SQLITE_SOURCE_DIR}/sqlite3.c)
target_include_directories(zorvane_sqlite3 SYSTEM PUBLIC ${ZORVANE_SQLITE_SOURCE_DIR})
# As Debian builds its libsqlite3 (debian/rules), so that both programs read
# a file alike; but no extension loading, which nothing here needs, and not
# the options that only a regenerated parser has.
target_compile_definitions(zorvane_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3
  SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1
  SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB
  SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_JSON1 SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_USE_URI=1
  SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_ENABLE_STMTVTAB SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(zorvane_sqlite3 PRIVATE -O2 -fno-strict-aliasing)
add_library(SQLite::SQLite3 ALIAS zorvane_sqlite3)

# CLI11 is header-only; its Debian folder holds nothing but its headers, so
# a copy of it, not all of /usr/include, goes on the cross-compiler's path.
file(COPY /usr/include/CLI DESTINATION ${CMAKE_BINARY_DIR}/host-include)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/host-include)

if(ZORVANE_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The names find_package(GTest) gives, which newer GoogleTests define too.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
endif()

# Every program runs from its folder alone: the compiler's runtime (libgcc,
# libstdc++, winpthreads) is linked in, not shipped as DLLs beside it.
add_link_options(-static)
# Windows' own headers: only what a program needs, and no min/max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00)

# ---- Resources: version, icon, manifest ----

enable_language(RC)

# The icon from the same drawing as the Linux one, at the sizes Windows
# picks from (Explorer's views, the task bar, a window's caption).
find_program(ZORVANE_RSVG_CONVERT rsvg-convert REQUIRED)
set(ZORVANE_ICON_FILE ${CMAKE_BINARY_DIR}/windows/zorvane.ico)
set(ico_pngs)
foreach(size 256 64 48 32 24 16)
  set(png ${CMAKE_BINARY_DIR}/windows/icon/${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows/icon
    COMMAND ${ZORVANE_RSVG_CONVERT} -w ${size} -h ${size} -f png -o ${png}
            ${PROJECT_SOURCE_DIR}/app/icon/zorvane.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/app/icon/zorvane.svg
    VERBATIM)
  list(APPEND ico_pngs ${png})
endforeach()
add_custom_command(
  OUTPUT ${ZORVANE_ICON_FILE}
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/packaging/windows/make_ico.py ${ZORVANE_ICON_FILE}
          ${ico_pngs}
  DEPENDS ${ico_pngs} ${PROJECT_SOURCE_DIR}/packaging/windows/make_ico.py
  VERBATIM)
add_custom_target(zorvane_icon DEPENDS ${ZORVANE_ICON_FILE})

# zorvane_windows_resources(TARGET DESCRIPTION): the target's version
# resource, the icon, and its manifest (Windows 10 and 11, per-monitor DPI
# awareness, long paths, no elevation).
function(zorvane_windows_resources target description)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(ZORVANE_FILE_TYPE VFT_APP)
    set(ZORVANE_MANIFEST_ID 1)
    set(ZORVANE_RESOURCE_FILE ${name}.exe)
  else()
    set(ZORVANE_FILE_TYPE VFT_DLL)
    set(ZORVANE_MANIFEST_ID 2)
    set(ZORVANE_RESOURCE_FILE ${name}.dll)
  endif()
  set(ZORVANE_RESOURCE_NAME ${name})
  set(ZORVANE_RESOURCE_DESCRIPTION "${description}")
  set(ZORVANE_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(ZORVANE_VERSION_QUAD "${PROJECT_VERSION}.0")
  set(dir ${CMAKE_BINARY_DIR}/windows)
  set(ZORVANE_MANIFEST_FILE ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zorvane.manifest ${ZORVANE_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/resources.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${ZORVANE_ICON_FILE};${ZORVANE_MANIFEST_FILE}")
  add_dependencies(${target} zorvane_icon)
endfunction()
