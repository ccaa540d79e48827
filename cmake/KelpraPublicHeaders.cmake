# The public headers of the C++ interface, as integrators include them: <kelpra/NAME.h>.
# In the source tree they live in their layers and include one another by layer path; the
# build stages a copy of each in include/kelpra/ of the build tree with those includes turned
# into kelpra/ ones (cmake/StagePublicHeaders.cmake), compiles each one there on its own, with
# nothing of the source tree on the include path, and installs that directory.
set(KELPRA_PUBLIC_HEADERS
  lib/Addr.h
  lib/AddrCollection.h
  lib/Progress.h
  lib/Ret.h
  ops/IRLib.h
  ops/RaidLib.h
  os/Export.h
  os/InterfaceTypes.h)

set(KELPRA_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

function(kelpra_public_headers)
  set(output_dir ${KELPRA_PUBLIC_INCLUDE_DIR}/kelpra)
  file(MAKE_DIRECTORY ${output_dir})
  set(sources)
  set(staged)
  set(names)
  foreach(header IN LISTS KELPRA_PUBLIC_HEADERS)
    get_filename_component(name ${header} NAME)
    get_filename_component(stem ${header} NAME_WE)
    if(name IN_LIST names)
      message(FATAL_ERROR "two public headers are named ${name}: they share include/kelpra/")
    endif()
    list(APPEND names ${name})
    list(APPEND sources ${PROJECT_SOURCE_DIR}/${header})
    list(APPEND staged ${output_dir}/${name})
    # Each header compiled alone, twice over, from the staged tree.
    set(check ${CMAKE_CURRENT_BINARY_DIR}/public_header_check/${stem}.cpp)
    file(CONFIGURE OUTPUT ${check} CONTENT "#include <kelpra/${name}>\n#include <kelpra/${name}>\n")
    list(APPEND checks ${check})
  endforeach()

  list(JOIN KELPRA_PUBLIC_HEADERS "|" header_arg)
  add_custom_command(OUTPUT ${staged}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${output_dir}
            -DHEADERS=${header_arg} -P ${PROJECT_SOURCE_DIR}/cmake/StagePublicHeaders.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/StagePublicHeaders.cmake
    COMMENT "Staging the public headers in include/kelpra"
    VERBATIM)
  add_custom_target(kelpra_public_headers ALL DEPENDS ${staged})

  add_library(kelpra_public_header_check OBJECT ${checks})
  target_include_directories(kelpra_public_header_check PRIVATE ${KELPRA_PUBLIC_INCLUDE_DIR})
  add_dependencies(kelpra_public_header_check kelpra_public_headers)
  kelpra_warnings(kelpra_public_header_check)
endfunction()
