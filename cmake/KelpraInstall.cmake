# What `cmake --install` puts in place: the shared library (versioned, with its SONAME), the
# public headers under include/kelpra/, a CMake package (find_package(kelpra) gives
# kelpra::kelpra) and a pkg-config file kelpra.pc, the tool, the jar of the Java classes where
# a JDK built it, and the documentation. Included once every directory has defined its targets.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(kelpra INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The public headers use C++20 (defaulted comparisons).
target_compile_features(kelpra INTERFACE cxx_std_20)

install(TARGETS kelpra EXPORT kelpraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${KELPRA_PUBLIC_INCLUDE_DIR}/kelpra DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kelpra)
install(EXPORT kelpraTargets NAMESPACE kelpra:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kelpraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kelpraConfig.cmake INSTALL_DESTINATION ${package_dir})
# The interface's slots and records are fixed, so every release of one major version serves.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelpraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kelpraConfig.cmake ${PROJECT_BINARY_DIR}/kelpraConfigVersion.cmake
  DESTINATION ${package_dir})

# kelpra.pc finds its prefix from its own place, so the installed tree can move.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${pc_dir} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(KELPRA_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH pc_to_prefix /prefix/${pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(KELPRA_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelpra.pc.in ${PROJECT_BINARY_DIR}/kelpra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelpra.pc DESTINATION ${pc_dir})

if(TARGET kelpra-cli)
  install(TARGETS kelpra-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET kelpra_java)
  get_target_property(kelpra_jar kelpra_java JAR_FILE)
  install(FILES ${kelpra_jar} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The docs name the example topologies and the consumer program as examples/...: beside them.
# What a lab run beside them left (a state file, its lock, a temporary) is no example.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN "*.state.json*" EXCLUDE PATTERN "*.lock" EXCLUDE PATTERN "*.tmp.*" EXCLUDE)
