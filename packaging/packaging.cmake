# The Debian packages, one per install component (see CMakeLists.txt here),
# made by cpack -G DEB in the build folder. Their dependencies come from the
# binaries (dpkg-shlibdeps) and, between our own packages, from the
# components' dependencies, at this very version.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR "The Zorvane developers")
set(CPACK_PACKAGE_CONTACT "The Zorvane developers <packages@${ZORVANE_WEB_DOMAIN}>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://${ZORVANE_WEB_DOMAIN}/)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/debs)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A program built against libzorvane.so.1 runs with this version or a later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
foreach(component IN LISTS components)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${ZORVANE_PACKAGE_${component}})
endforeach()

# zorvane_maintainer_scripts(COMPONENT SCRIPT...): the package's scripts from
# debian/PACKAGE.SCRIPT (or .SCRIPT.in, with the build's paths filled in),
# under the names dpkg gives them.
function(zorvane_maintainer_scripts component)
  set(package ${ZORVANE_PACKAGE_${component}})
  set(scripts)
  foreach(script IN LISTS ARGN)
    set(to ${CMAKE_CURRENT_BINARY_DIR}/debian/${package}/${script})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/debian/${package}.${script}.in)
      configure_file(debian/${package}.${script}.in ${to} @ONLY)
    else()
      configure_file(debian/${package}.${script} ${to} COPYONLY)
    endif()
    list(APPEND scripts ${to})
  endforeach()
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_CONTROL_EXTRA ${scripts} PARENT_SCOPE)
endfunction()

# What apt shows of each package: the first line is its synopsis.
set(what "Chinese mobile number carrier and location lookup")
set(about "Zorvane tells which carrier issued an eleven-digit Chinese mobile number
beginning with 1, and where the number belongs (its home location).")

set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_WINDOW_DEPENDS tools)
# The window's face needs a Chinese font.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION "${what} - window
${about}
Type the number into the window, press Enter, and read the answer.
.
This package holds the window and its menu entry; zorvane-tools holds the
command-line lookup and the database.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "${what} - tools and data
${about}
.
zorvane-lookup runs the lookup of the Zorvane window on the command line, for
single numbers or whole lists (TSV, CSV or JSON Lines); zorvane-db builds,
updates and checks the location database. The database lives in
${ZORVANE_DATA_DIR}, where zorvane-db updates it; a package upgrade
replaces it only with a newer data version.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# ldconfig runs through dpkg's trigger. (CPack also writes a postinst and a
# postrm that run it for any library in /usr/lib, which its lintian overrides
# explain.)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
# Without a path, the library opens the database that zorvane-tools installs.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS zorvane-tools)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "${what} - library
${about}
.
libzorvane answers the lookup of the Zorvane window from C and C++, one number
or many at a time, from any number of threads. This package holds the shared
library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "${what} - development files
${about}
.
This package holds the headers of libzorvane's C and C++ API, its pkg-config
file (zorvane) and its CMake package (find_package(Zorvane)).")

if(TARGET zorvane_python)
  execute_process(COMMAND ${Python_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1" python_major ${python_version})
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" python_minor ${python_version})
  math(EXPR python_next "${python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DEPENDS tools)
  # The extension is built for this Python version's ABI, which no library
  # dependency tells.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${python_version}), python3 (<< ${python_major}.${python_next})")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "${what} - Python 3 module
${about}
.
The module zorvane runs the lookup of the Zorvane window from Python: one
number at a time, or many at once from lists, NumPy arrays or pandas Series,
without holding the GIL.")
  zorvane_maintainer_scripts(python postinst prerm)
endif()

if(TARGET zorvane-serve)
  set(CPACK_DEBIAN_SERVE_PACKAGE_SECTION net)
  set(CPACK_COMPONENT_SERVE_DEPENDS tools)
  set(CPACK_COMPONENT_SERVE_DESCRIPTION "${what} - HTTP service
${about}
.
zorvane-serve answers lookups over HTTP, one number per GET or many per POST,
as JSON, JSON Lines, CSV or TSV, with Prometheus metrics. It runs as the
systemd service zorvane-serve, on 127.0.0.1:8086, and takes a database that
zorvane-db updated on systemctl reload, without a failed request.")
  zorvane_maintainer_scripts(serve postinst prerm postrm)
endif()

# The database's scripts, where the package keeps it apart from the program.
if(NOT ZORVANE_DATABASE_BESIDE_PROGRAM)
  file(READ debian/update_database.sh ZORVANE_UPDATE_DATABASE_FUNCTIONS)
  zorvane_maintainer_scripts(tools postinst postrm)
endif()

include(CPack)
