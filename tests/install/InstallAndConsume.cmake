# Installs the build into WORK_DIR/prefix, checks what landed there, then builds and runs
# examples/consumer against that prefix alone: once through find_package(kelpra), once through
# pkg-config. Any step that fails stops the test with its output.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# What the lab's consumer prints: two controllers, each answering its driver version.
function(check_consumer_output what text)
  foreach(expected "library: IRLib\n" "controllers: 2\n" "controller 0: driver " "controller 1: driver ")
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what} did not print \"${expected}\":\n${text}")
    endif()
  endforeach()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The installed tree: the library under its full version with its SONAME link and the link
# that linkers use, the public headers and nothing else of the sources, the packages, the tool.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
file(GLOB_RECURSE pc_files ${prefix}/*/kelpra.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one kelpra.pc under ${prefix}, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
get_filename_component(libdir ${pc_dir} DIRECTORY)
foreach(file
    ${libdir}/libkelpra.so.${VERSION} ${libdir}/libkelpra.so.${major} ${libdir}/libkelpra.so
    ${libdir}/cmake/kelpra/kelpraConfig.cmake ${libdir}/cmake/kelpra/kelpraConfigVersion.cmake
    ${libdir}/cmake/kelpra/kelpraTargets.cmake ${prefix}/bin/kelpra
    ${prefix}/include/kelpra/IRLib.h ${prefix}/include/kelpra/RaidLib.h ${prefix}/include/kelpra/Ret.h
    ${prefix}/share/doc/kelpra/README.md ${prefix}/share/doc/kelpra/tools.md
    ${prefix}/share/doc/kelpra/examples/default-lab.json ${prefix}/share/doc/kelpra/examples/mirror-in-state-file.json
    ${prefix}/share/doc/kelpra/examples/consumer/main.cpp ${prefix}/share/kelpra/README.md
    ${prefix}/share/kelpra/systemd/kelpra-metrics.service ${prefix}/share/kelpra/systemd/kelpra-metrics.timer
    ${prefix}/share/kelpra/systemd/kelpra-events@.service ${prefix}/share/kelpra/prometheus/kelpra.rules.yml
    ${prefix}/share/kelpra/nagios/kelpra.cfg ${prefix}/share/kelpra/icinga2/kelpra.conf
    ${prefix}/share/bash-completion/completions/kelpra)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# A lab's state, which a run beside the examples would leave, is never shipped.
file(GLOB_RECURSE shipped_state ${prefix}/*.state.json* ${prefix}/*.lock)
if(shipped_state)
  message(FATAL_ERROR "a lab's state was installed: ${shipped_state}")
endif()
string(REPLACE "|" ";" extras "${EXTRAS}")
foreach(file IN LISTS extras)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${prefix}/${file}")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
list(SORT headers)
set(public kelpra/Addr.h kelpra/AddrCollection.h kelpra/Export.h kelpra/IRLib.h kelpra/InterfaceTypes.h
    kelpra/Progress.h kelpra/RaidLib.h kelpra/Ret.h)
if(NOT headers STREQUAL public)
  message(FATAL_ERROR "installed headers are not the public ones:\n${headers}")
endif()
run("objdump" objdump -p ${libdir}/libkelpra.so.${VERSION})
if(NOT output MATCHES "SONAME +libkelpra\\.so\\.${major}\n")
  message(FATAL_ERROR "libkelpra.so.${VERSION} does not carry the SONAME libkelpra.so.${major}:\n${output}")
endif()

# The version file serves requests of the same major version, up to the installed one.
foreach(request_and_answer "${VERSION}=TRUE" "${major}.0=TRUE" "${major}.99=FALSE" "99.0=FALSE")
  string(REPLACE "=" ";" pair "${request_and_answer}")
  list(GET pair 0 PACKAGE_FIND_VERSION)
  list(GET pair 1 expected)
  string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR "${PACKAGE_FIND_VERSION}")
  set(PACKAGE_VERSION_COMPATIBLE)
  include(${libdir}/cmake/kelpra/kelpraConfigVersion.cmake)
  if((expected AND NOT PACKAGE_VERSION_COMPATIBLE) OR (NOT expected AND PACKAGE_VERSION_COMPATIBLE))
    message(FATAL_ERROR "kelpraConfigVersion.cmake answers ${PACKAGE_VERSION_COMPATIBLE} to ${PACKAGE_FIND_VERSION}")
  endif()
endforeach()

# find_package(kelpra), the installed prefix the only place to look.
set(cmake_build ${WORK_DIR}/with-cmake)
run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${cmake_build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("building the consumer" ${CMAKE_COMMAND} --build ${cmake_build})
run("the consumer built with CMake" ${cmake_build}/kelpra-consumer)
check_consumer_output("the consumer built with CMake" "${output}")
run("ldd" ldd ${cmake_build}/kelpra-consumer)
if(NOT output MATCHES "libkelpra\\.so\\.${major} => ${libdir}/")
  message(FATAL_ERROR "the consumer does not run over the installed library:\n${output}")
endif()

# pkg-config, from the installed kelpra.pc alone.
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
unset(ENV{PKG_CONFIG_PATH})
run("pkg-config" ${PKG_CONFIG} --cflags --libs kelpra)
string(STRIP "${output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("pkg-config --modversion" ${PKG_CONFIG} --modversion kelpra)
string(STRIP "${output}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "kelpra.pc gives version ${pc_version}, not ${VERSION}")
endif()
# The flags alone carry the standard the headers need; the README's rpath lets the program
# find the library of a prefix outside the loader's path without LD_LIBRARY_PATH.
set(pc_program ${WORK_DIR}/with-pkg-config/kelpra-consumer)
file(MAKE_DIRECTORY ${WORK_DIR}/with-pkg-config)
run("pkg-config --variable=libdir" ${PKG_CONFIG} --variable=libdir kelpra)
string(STRIP "${output}" pc_libdir)
run("building the consumer with pkg-config" ${CXX} ${CONSUMER_SOURCE_DIR}/main.cpp ${flags} -Wl,-rpath,${pc_libdir}
    -o ${pc_program})
unset(ENV{LD_LIBRARY_PATH})
run("the consumer built with pkg-config" ${pc_program})
check_consumer_output("the consumer built with pkg-config" "${output}")

# The installed tool runs over the same library's lab.
run("the installed tool" ${prefix}/bin/kelpra count)
