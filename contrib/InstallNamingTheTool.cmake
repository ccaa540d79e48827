# Run by `cmake --install`: fills the tool's installed path into the files that name it and
# installs them. CMAKE_INSTALL_PREFIX is the prefix of this install; DESTDIR is honoured by
# file(INSTALL), while the path put in the files is the one the installed system runs.
if(IS_ABSOLUTE "${KELPRA_INSTALL_BINDIR}")
  set(KELPRA_BINDIR "${KELPRA_INSTALL_BINDIR}")
else()
  set(KELPRA_BINDIR "${CMAKE_INSTALL_PREFIX}/${KELPRA_INSTALL_BINDIR}")
endif()
if(IS_ABSOLUTE "${KELPRA_CONTRIB_DEST}")
  set(destination "${KELPRA_CONTRIB_DEST}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${KELPRA_CONTRIB_DEST}")
endif()
# Each install prefix fills in its own copies: two installs to different prefixes at once
# (the tests do so) must not take each other's.
string(MD5 staging "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staging "${KELPRA_CONTRIB_STAGING}/${staging}")
foreach(file systemd/kelpra-metrics.service systemd/kelpra-events@.service nagios/kelpra.cfg icinga2/kelpra.conf)
  configure_file("${KELPRA_CONTRIB_SOURCE}/${file}.in" "${staging}/${file}" @ONLY)
  get_filename_component(folder "${file}" DIRECTORY)
  file(INSTALL DESTINATION "${destination}/${folder}" TYPE FILE FILES "${staging}/${file}")
endforeach()
