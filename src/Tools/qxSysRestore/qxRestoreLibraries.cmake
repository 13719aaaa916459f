# Install step: the libraries the restore tool's window (QX_RESTORE_PROGRAM) and its platform
# plugins (QX_RESTORE_PLUGINS) load, found as the loader finds them on this machine,
# copied with their links into lib/ of the install root. The C library and the loader
# stay the system's: no system runs without them.
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${QX_RESTORE_PROGRAM}"
  MODULES ${QX_RESTORE_PLUGINS}
  RESOLVED_DEPENDENCIES_VAR found
  UNRESOLVED_DEPENDENCIES_VAR missing
  PRE_EXCLUDE_REGEXES "^ld-linux" "^libc\\.so" "^libm\\.so" "^libdl\\.so" "^libpthread\\.so" "^librt\\.so"
                      "^libresolv\\.so" "^libutil\\.so")
if(missing)
  message(FATAL_ERROR "the restore tool needs libraries this machine does not have: ${missing}")
endif()
set(lib "${CMAKE_INSTALL_PREFIX}/lib")
foreach(f IN LISTS found)
  file(INSTALL "${f}" DESTINATION "${lib}" FOLLOW_SYMLINK_CHAIN)
endforeach()
