# Checks packaging/qxServer.service with systemd-analyze: `verify` must pass without
# a word, the offline security review must rate the unit 3.0 at most and see the
# server run as a user of its own with no new privileges, a strict read-only system,
# no home folders and a private /tmp; and the program folder itself is never
# writable (only files and folders inside it are). The unit's /opt/qx is replaced by
# a scratch root holding the program and the paths it names, so `verify` finds what
# it checks.
cmake_minimum_required(VERSION 3.19)
find_program(ANALYZE systemd-analyze)
if(NOT ANALYZE)
  message("systemd-analyze not found: skipped")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
set(root "${WORK}/qx")
file(MAKE_DIRECTORY "${root}/Server/Data/自动备份" "${root}/Server/Config")
file(WRITE "${root}/Server/qxServer" "#!/bin/sh\n")
file(WRITE "${root}/Server/Menus.dat" "")
file(CHMOD "${root}/Server/qxServer" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(READ "${UNIT}" text)
string(REPLACE "/opt/qx" "${root}" text "${text}")
set(unit "${WORK}/qxServer.service")
file(WRITE "${unit}" "${text}")

foreach(folder "${root}/Server" "${root}/Server/Template")
  if(text MATCHES "\nReadWritePaths=-?${folder}/?\n")
    message(FATAL_ERROR "the program's folder ${folder} is writable")
  endif()
endforeach()

execute_process(COMMAND "${ANALYZE}" verify "${unit}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify: exit ${rc}\n${out}${err}")
endif()

execute_process(COMMAND "${ANALYZE}" security --offline=true --threshold=30 "${unit}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE review ERROR_VARIABLE err)
string(REGEX MATCH "Overall exposure level for [^\n]*" level "${review}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "systemd-analyze security --threshold=30: exit ${rc}\n${review}${err}")
endif()
message("${level}")

execute_process(COMMAND "${ANALYZE}" security --offline=true --json=short "${unit}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE json ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "systemd-analyze security: exit ${rc}\n${err}")
endif()
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(wanted UserOrDynamicUser NoNewPrivileges ProtectSystem ProtectHome PrivateTmp)
set(missing ${wanted})
foreach(i RANGE ${last})
  string(JSON field GET "${json}" ${i} json_field)
  if(field IN_LIST wanted)
    string(JSON set GET "${json}" ${i} set)
    string(JSON what GET "${json}" ${i} description)
    if(NOT set STREQUAL "ON")
      message(FATAL_ERROR "${field}: ${what}")
    endif()
    list(REMOVE_ITEM missing ${field})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the security review lists no ${missing}")
endif()
message("verified: ${unit}")
