# Adds every immediate sub-folder that has a CMakeLists.txt, in name order.
macro(qx_add_subdirs)
  file(GLOB _qx_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qx_children)
  foreach(_qx_c ${_qx_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_qx_c}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_qx_c}/CMakeLists.txt)
      add_subdirectory(${_qx_c})
    endif()
  endforeach()
endmacro()

# qx_add_gtest(<name> SOURCES ... LIBS ... [TIMEOUT seconds])
# One test program per folder; every TEST becomes a CTest test. Windows run
# headless; tests find the trees through qx::test::SourceDir and BinaryDir.
# TIMEOUT (default 300) is the hang limit of each test, not a speed target.
function(qx_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qxTestSupport qxTestMain GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT ${ARG_TIMEOUT})
endfunction()

# Puts the build's version marker into every program and shared library defined
# under dir. A target that carries its own marker sets QX_OWN_FILE_VERSION.
function(qx_stamp_file_versions dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    get_target_property(_own ${_t} QX_OWN_FILE_VERSION)
    if(_type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT _own)
      target_sources(${_t} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qxFileVersion.cpp)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d ${_subdirs})
    qx_stamp_file_versions(${_d})
  endforeach()
endfunction()

# qx_add_plugin(<name> SOURCES ... [LIBS ...] [INSTALL])
# A business plug-in library: "<name>.so" without prefix (the module registry's
# file name), linked to the shared plug-in forms, found beside them through
# RUNPATH $ORIGIN, with the library's exports and its controller
# "<name>.Library" made at load. The version marker comes from
# qx_stamp_file_versions unless the target sets QX_OWN_FILE_VERSION. INSTALL puts
# it into Client/ of the install tree (test plug-ins stay out).
function(qx_add_plugin name)
  cmake_parse_arguments(ARG "INSTALL" "" "SOURCES;LIBS" ${ARGN})
  set(QX_PLUGIN_NAME ${name})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/qxPluginExports.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}_exports.cpp @ONLY)
  add_library(${name} MODULE ${ARG_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/${name}_exports.cpp)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" AUTOMOC ON
                        BUILD_RPATH "$ORIGIN;$<TARGET_FILE_DIR:qxSuperForms>" INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${name} PRIVATE qxSuperForms ${ARG_LIBS})
  if(ARG_INSTALL)
    qx_install(${name} Client client)
  endif()
endfunction()

# qx_install(<target> <destination> <component>)
# Installs a program or shared library at <destination> of the install tree with its
# search path INSTALL_RPATH ("$ORIGIN" unless the target names another; none when
# empty). Not install(TARGETS): for a target it installs, CMake pads the build tree's
# RUNPATH with empty elements to make room for the install path, and the loader takes
# an empty element for the current folder, where a root-run program would load a
# library anyone may have put there. Here the build tree's search path starts with the
# install path instead, which leaves the room, and the install sets it.
function(qx_install target destination component)
  get_target_property(rpath ${target} INSTALL_RPATH)
  if(NOT rpath)
    set(rpath "")
  endif()
  get_target_property(seeded ${target} QX_INSTALL_RPATH_SEEDED)
  if(rpath AND NOT seeded)
    get_target_property(build ${target} BUILD_RPATH)
    if(NOT build)
      set(build "")
    endif()
    list(REMOVE_ITEM build ${rpath})
    set_target_properties(${target} PROPERTIES BUILD_RPATH "${rpath};${build}" QX_INSTALL_RPATH_SEEDED ON)
  endif()
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${destination} COMPONENT ${component})
  if(rpath)
    list(JOIN rpath ":" joined)
    install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
                  NEW_RPATH \"${joined}\")"
            COMPONENT ${component})
  endif()
endfunction()
