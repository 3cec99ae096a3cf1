# Checks that every source file includes only what its folder may include (README, "How the code
# is laid out"): platform <- app/state <- the screen families <- scenes <- sim, host, web, cli.
#   cmake -DSOURCE_DIR=<repository> -P tests/layout/check_includes.cmake
# Fails, listing every offending line, when a file includes against that direction or when a
# source file lies in a folder the layout does not know.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "set SOURCE_DIR to the repository's root")
endif()

# Folder, then the folders its files may include besides themselves. The longest folder that a
# file lies in decides. Includes without a folder ("fixture.h") name a file beside the includer.
set(rules
  "protocol|"
  "platform/core|"
  "platform/services|platform/core,protocol"
  "platform/render|platform/core"
  "platform/ar|platform/core,platform/render,platform/services"
  "platform/ui|platform/core,platform/render,platform/services"
  "platform/media|platform/core,platform/render,platform/services,platform/ui"
  "platform/physics|platform/core"
  "app/state|platform,protocol"
  "app/ar_rig|platform,protocol,app/state"
  "app/first_screens|platform,protocol,app/state"
  "app/home|platform,protocol,app/state"
  "app/scan_submit|platform,protocol,app/state,app/ar_rig"
  "app/ar_experience|platform,protocol,app/state,app/ar_rig"
  "app/exhibition|platform,protocol,app/state"
  "scenes|platform,protocol,app"
  "sim/stub|platform,protocol"
  "sim/device|platform,protocol,app,scenes"
  "sim/scenario|platform,protocol,app,scenes,sim/device,sim/stub"
  "sim/demo|platform,protocol,app,scenes,sim/device,sim/stub"
  "host|platform,protocol,app,scenes,sim"
  "web|platform,protocol,app,scenes,sim"
  "cli|platform,protocol,app,scenes,sim,host,web"
  "server|protocol"
  "tests/platform|platform,protocol,tests/support"
  # Tests, benchmarks and tools include what they exercise.
  "tests|*"
  "bench|*"
  "tools|*")

# Folders that hold no sources of the program.
set(skipped_tops assets docs scripts cmake)

function(rule_for file out_folder out_allowed)
  set(best "")
  set(best_allowed "")
  foreach(rule IN LISTS rules)
    string(FIND "${rule}" "|" bar)
    string(SUBSTRING "${rule}" 0 ${bar} folder)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${rule}" ${after} -1 allowed)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" best_length)
    string(FIND "${file}" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best "${folder}")
      set(best_allowed "${allowed}")
    endif()
  endforeach()
  set(${out_folder} "${best}" PARENT_SCOPE)
  set(${out_allowed} "${best_allowed}" PARENT_SCOPE)
endfunction()

file(GLOB tops LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(sources "")
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${top}" OR top MATCHES "^(build|\\.)" OR top IN_LIST skipped_tops)
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.hpp" "${SOURCE_DIR}/${top}/*.cpp")
  list(FILTER found EXCLUDE REGEX "(^|/)node_modules/")
  list(APPEND sources ${found})
endforeach()
file(GLOB loose RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(APPEND sources ${loose})

set(faults "")
list(LENGTH sources checked)
foreach(file IN LISTS sources)
  rule_for("${file}" folder allowed)
  if(folder STREQUAL "")
    list(APPEND faults "${file}: lies in no folder of the layout")
    continue()
  endif()
  if(allowed STREQUAL "*")
    continue()
  endif()
  string(REPLACE "," ";" allowed "${allowed}")
  list(APPEND allowed "${folder}")
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()
    endif()
    string(REGEX MATCH "^[^/]*" included_top "${included}")
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${included_top}" AND NOT included_top STREQUAL "..")
      continue()  # a library's header, such as "nlohmann/json.hpp"
    endif()
    set(ok FALSE)
    foreach(may IN LISTS allowed)
      string(FIND "${included}" "${may}/" at)
      if(at EQUAL 0)
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      list(JOIN allowed ", " shown)
      list(APPEND faults "${file}: includes \"${included}\" (${folder}/ may include ${shown})")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "${count} fault(s) against the layout (README, How the code is laid out):\n  ${listed}")
endif()
message(STATUS "${checked} source files include along the layout's direction")
