# The emulator's sources, for every build that compiles it: the emulator's own library here,
# and the lab's driver host on Windows (emulator/windows/driver). The built-in lab is the
# example topology, compiled in, so the docs' example and the lab cannot drift apart.
#
#   kelpra_emulator_sources(OUT_VARIABLE)   the list, DefaultLab.cpp made in the binary dir
function(kelpra_emulator_sources out)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(lab_json ${here}/../examples/default-lab.json)
  file(READ ${lab_json} KELPRA_LAB_TEXT)
  configure_file(${here}/DefaultLab.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/DefaultLab.cpp @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lab_json})
  set(names ConfigPages EmulatedMachine Firmware RaidActions Registry ScsiDevice TopologyFormat TopologyReader
            TopologyWriter RaidRules Hardware StateText ScaledLab)
  if(WIN32)
    list(APPEND names StateFileWindows)
  else()
    list(APPEND names StateFile)
  endif()
  list(TRANSFORM names PREPEND ${here}/)
  list(TRANSFORM names APPEND .cpp)
  set(${out} ${names} ${CMAKE_CURRENT_BINARY_DIR}/DefaultLab.cpp PARENT_SCOPE)
endfunction()
