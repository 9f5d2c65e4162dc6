# The layer check refuses what a library's entry does not allow: run on a
# planted tree, it passes the tree as allowed and names each planted fault.
#   cmake -DSOURCE=<app dir> -DWORK=<scratch dir> -P layers_refuses.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/base" "${WORK}/devices" "${WORK}/devices/sub" "${WORK}/core")
file(WRITE "${WORK}/base/paths.h" "#pragma once\n")
file(WRITE "${WORK}/devices/devicemanager.h" "#pragma once\n")
file(WRITE "${WORK}/devices/sub/deep.h" "#pragma once\n")
file(WRITE "${WORK}/core/thing.h" "#pragma once\n")

function(run_check name paths_source paths_links lower out_rc out_text)
  file(WRITE "${WORK}/base/paths.cpp" "${paths_source}")
  file(WRITE "${WORK}/${name}.cmake"
    "set(PROJECT_TARGETS vyrnos_paths vyrnos_devices vyrnos_core)\n"
    "set(LOWER_TARGETS ${lower})\n"
    "set(vyrnos_paths_DIR \"${WORK}/base\")\n"
    "set(vyrnos_paths_SOURCES \"${WORK}/base/paths.h;${WORK}/base/paths.cpp\")\n"
    "set(vyrnos_paths_INCLUDES \"${WORK}/base\")\n"
    "set(vyrnos_paths_LINKS \"${paths_links}\")\n"
    "set(vyrnos_devices_DIR \"${WORK}/devices\")\n"
    "set(vyrnos_devices_SOURCES \"${WORK}/devices/devicemanager.h\")\n"
    "set(vyrnos_devices_INCLUDES \"${WORK}/devices;${WORK}\")\n"
    "set(vyrnos_devices_LINKS \"\")\n"
    "set(vyrnos_core_DIR \"${WORK}/core\")\n"
    "set(vyrnos_core_SOURCES \"${WORK}/core/thing.h\")\n"
    "set(vyrnos_core_INCLUDES \"${WORK}/core\")\n"
    "set(vyrnos_core_LINKS \"vyrnos_paths\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DDATA=${WORK}/${name}.cmake -P ${SOURCE}/layers.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${o}${e}" PARENT_SCOPE)
endfunction()

# Allowed: its own header, an outside header, Qt.
run_check(clean "#include \"paths.h\"\n#include <QString>\n#include \"moc_paths.cpp\"\n" "Qt5::Core" "vyrnos_paths"
          rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "an allowed tree was refused:\n${text}")
endif()

# Refused: a header of a library above it, found by its own include folder
# or through another's; a link not on its list; a library with no entry.
run_check(planted
  "#include \"paths.h\"\n#include \"devicemanager.h\"\n  #  include \"sub/deep.h\"\n#include \"thing.h\"\n"
  "Qt5::Core;vyrnos_devices;PkgConfig::LIBUDEV" "vyrnos_paths;vyrnos_newlib" rc text)
if(rc EQUAL 0)
  message(FATAL_ERROR "a tree that reaches beyond its entries passed:\n${text}")
endif()
# CMake wraps a message's lines: compare with every run of blanks as one.
string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
foreach(expected
    "vyrnos_paths links vyrnos_devices"
    "vyrnos_paths links PkgConfig::LIBUDEV"
    "includes \"devicemanager.h\" of vyrnos_devices"
    "includes \"sub/deep.h\" of vyrnos_devices"
    "includes \"thing.h\" of vyrnos_core"
    "vyrnos_newlib has no entry")
  string(FIND "${text}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the check did not name \"${expected}\":\n${text}")
  endif()
endforeach()
