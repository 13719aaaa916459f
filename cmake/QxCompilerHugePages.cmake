# The compilers run with their memory on transparent huge pages: their large
# mappings are advised so (qxCompilerHugePages.c, preloaded) and so is malloc's
# heap (glibc's tunable). A build takes a sixth less time. Where the library
# cannot be made or loaded, the compilers run as they are.
option(QX_COMPILER_HUGE_PAGES "Run the compilers with their memory on huge pages" ON)
if(QX_COMPILER_HUGE_PAGES AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND CMAKE_C_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_qx_hp_lib ${CMAKE_BINARY_DIR}/cmake/libqxCompilerHugePages.so)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cmake)
  execute_process(
    COMMAND ${CMAKE_C_COMPILER} -O2 -shared -fPIC -o ${_qx_hp_lib}
            ${CMAKE_CURRENT_LIST_DIR}/qxCompilerHugePages.c
    RESULT_VARIABLE _qx_hp_rc OUTPUT_QUIET ERROR_QUIET)
  if(_qx_hp_rc EQUAL 0)
    set(_qx_hp_env ${CMAKE_COMMAND} -E env LD_PRELOAD=${_qx_hp_lib}
        GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
    execute_process(COMMAND ${_qx_hp_env} ${CMAKE_C_COMPILER} --version
                    RESULT_VARIABLE _qx_hp_rc OUTPUT_QUIET ERROR_VARIABLE _qx_hp_err)
  endif()
  if(_qx_hp_rc EQUAL 0 AND _qx_hp_err STREQUAL "")
    foreach(_qx_lang C CXX)
      # Another launcher (ccache, say) runs under this one.
      set(CMAKE_${_qx_lang}_COMPILER_LAUNCHER ${_qx_hp_env} ${CMAKE_${_qx_lang}_COMPILER_LAUNCHER})
    endforeach()
  else()
    message(STATUS "Compilers run without huge pages")
  endif()
endif()
