# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags, as dpkg-buildflags gives them to the packages Debian
# builds (hardening=+all): stack protector, format checks, _FORTIFY_SOURCE,
# relro and bind-now, with position-independent executables. Every tree gets
# them, so the tests run the program as the package ships it and lintian's
# hardening checks pass on a package made from any tree. Only the hardening
# flags are taken: the build type chooses optimisation and debug information,
# and the source path stays out of the flags so that the compiler cache is
# shared between checkouts.
# Left out of sanitizer and fuzzing trees (the sanitizers check more, and
# fortify's wrappers hide accesses from them) and of unoptimised trees, where
# fortify does nothing but warn.
option(VEK_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" ON)

if(VEK_HARDENING AND NOT VEK_SANITIZE AND NOT VEK_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  find_program(VEK_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT VEK_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags")
    return()
  endif()
  set(VEK_HARDENING_FLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env
        "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
        "DEB_${kind}_MAINT_STRIP=-g -O2"
        ${VEK_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
    list(APPEND VEK_HARDENING_FLAGS ${flags})
  endforeach()
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  message(STATUS "Debian's hardening flags: ${VEK_HARDENING_FLAGS} -fPIE -pie")
  # The package test holds lintian's hardening notes against such a tree only.
  set(VEK_HARDENED ON)
endif()
