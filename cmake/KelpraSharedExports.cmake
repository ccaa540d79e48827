# kelpra_shared_exports(TARGET): on Linux, the shared library exports only what cmake/kelpra.map
# lets through, and a build check compares its dynamic symbols with cmake/kelpra-exports.txt.
# (The cross build checks kelpra.dll's export table in jni/.)
function(kelpra_shared_exports target)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  set(map ${PROJECT_SOURCE_DIR}/cmake/kelpra.map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  if(CMAKE_NM)
    add_custom_target(${target}_shared_export_check ALL
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}>
              -DEXPECTED=${PROJECT_SOURCE_DIR}/cmake/kelpra-exports.txt
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckSharedExports.cmake
      COMMENT "Checking the symbols exported by ${target}"
      VERBATIM)
    add_dependencies(${target}_shared_export_check ${target})
  endif()
endfunction()
