# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the includes of a source tree against the layer map of VekLayers.cmake.
#   cmake -DSOURCE_DIR=<folder holding src/> [-DEXCEPTIONS=<file>] [-DSTAMP=<file>]
#         -P CheckLayers.cmake
# Every '#include "<subsystem>/..."' of src/<subsystem>/ must name a subsystem
# that the map lets it use. EXCEPTIONS lists includes still waiting to be turned
# the right way, one per line: "<file relative to SOURCE_DIR> <included header>";
# an exception that no longer occurs is an error too, so the list only shrinks.
# Fails with one line per offending include; writes STAMP when all is well.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/VekLayers.cmake)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}/src")
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR must hold a src/ folder (got '${SOURCE_DIR}')")
endif()

set(exceptions)
if(EXCEPTIONS)
  file(STRINGS "${EXCEPTIONS}" lines REGEX "^[^#].*")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line)
      list(APPEND exceptions "${line}")
    endif()
  endforeach()
endif()
set(unused ${exceptions})

set(problems)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
list(SORT sources)
foreach(source IN LISTS sources)
  if(NOT source MATCHES "^src/([^/]+)/")
    continue() # files directly under src/
  endif()
  set(subsystem "${CMAKE_MATCH_1}")
  if(NOT subsystem IN_LIST VEK_LAYER_SUBSYSTEMS)
    list(APPEND problems "${source}: the folder src/${subsystem}/ is no subsystem of the layer map (cmake/VekLayers.cmake)")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "\"(([^/\"]+)/[^\"]+)\"")
      continue() # a header beside the file
    endif()
    set(header "${CMAKE_MATCH_1}")
    set(used "${CMAKE_MATCH_2}")
    if(NOT used IN_LIST VEK_LAYER_SUBSYSTEMS)
      continue() # not one of ours (a generated header, a third-party folder)
    endif()
    if(used IN_LIST VEK_LAYER_USES_${subsystem})
      continue()
    endif()
    set(entry "${source} ${header}")
    if(entry IN_LIST exceptions)
      list(REMOVE_ITEM unused "${entry}")
      continue()
    endif()
    string(REPLACE ";" ", " allowed "${VEK_LAYER_USES_${subsystem}}")
    list(APPEND problems
      "${source} includes \"${header}\": ${subsystem} may include only ${allowed} (cmake/VekLayers.cmake)")
  endforeach()
endforeach()
foreach(entry IN LISTS unused)
  list(APPEND problems "${EXCEPTIONS}: \"${entry}\" no longer occurs; remove it from the list")
endforeach()

if(problems)
  list(LENGTH problems count)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "Layering: ${count} include(s) against the direction of use:\n  ${text}\n")
endif()
if(STAMP)
  file(WRITE "${STAMP}" "layers checked\n")
endif()
