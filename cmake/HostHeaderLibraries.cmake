# Header-only libraries of the build machine for a cross build. Each becomes an imported
# target whose include directory, in the build tree, holds a link to the library's own header
# directory and nothing else, so that the build machine's other headers never come before
# the target system's.
#
#   kelpra_host_header_library(TARGET CLI11::CLI11 HEADER CLI/CLI.hpp)
function(kelpra_host_header_library)
  cmake_parse_arguments(ARG "" "TARGET;HEADER" "" ${ARGN})
  string(MAKE_C_IDENTIFIER "${ARG_TARGET}" id)
  find_path(KELPRA_HOST_${id}_DIR ${ARG_HEADER} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
  string(REGEX REPLACE "/.*" "" top ${ARG_HEADER})
  set(root ${CMAKE_BINARY_DIR}/host-headers/${id})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${KELPRA_HOST_${id}_DIR}/${top} ${root}/${top} SYMBOLIC)
  add_library(${ARG_TARGET} INTERFACE IMPORTED)
  set_target_properties(${ARG_TARGET} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${root})
endfunction()
