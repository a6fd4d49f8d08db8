# SPDX-License-Identifier: GPL-3.0-or-later
# VEK_SANITIZE: the program, its libraries and the tests built with AddressSanitizer
# (LeakSanitizer included) and UndefinedBehaviorSanitizer. Undefined behaviour stops
# the process as a memory error does, so every finding fails the test that hit it.
# scripts/test --sanitize builds such a tree beside the normal one (build-asan) and
# runs the suites through tests/sanitizers/run-test.
option(VEK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (needs clang)" OFF)

if(VEK_SANITIZE)
  # clang's single runtime writes UndefinedBehaviorSanitizer reports to the log
  # files that run-test checks; GCC's separate libubsan writes them to standard
  # error only, where the report of a program started by a test goes unseen.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEK_SANITIZE needs clang: configure a new tree with CXX=clang++")
  endif()
  # -O1 keeps the instrumented tree quick to build and its stacks readable; the
  # frame pointers give the leak checker whole allocation stacks cheaply.
  add_compile_options(
    -O1 -g
    -fsanitize=address,undefined
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
