# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS). CPack's DEB
# generator gives every package with a shared object anywhere under /usr/lib a
# postinst and a postrm that run ldconfig. The eye tracker is a module in VEK's
# own folder (/usr/lib/vek), which ldconfig never reads: those scripts would
# only slow every install down (lintian: maintscript-calls-ldconfig). This
# takes them out of the packages again, and only them: a maintainer script
# that does anything else stays.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} --raw-extract "${deb}" "${tree}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --raw-extract ${deb} failed")
  endif()
  set(dropped)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
      if(text MATCHES "^#!/bin/sh set -e if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then ldconfig fi ?$")
        file(REMOVE "${path}")
        list(APPEND dropped ${script})
      endif()
    endif()
  endforeach()
  if(dropped)
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build "${tree}" "${deb}"
      OUTPUT_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-deb --build ${deb} failed")
    endif()
    get_filename_component(name "${deb}" NAME)
    message(STATUS "${name}: without CPack's ldconfig ${dropped}")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
