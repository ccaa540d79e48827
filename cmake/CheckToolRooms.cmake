# Checks that the tool's rooms include one another only as their README.md files allow, and
# reach the library only through its public interface.
#
#   cmake -DTOOLS_DIR=<source>/tools -P CheckToolRooms.cmake
#
# Every folder under tools/ is a room with a README.md holding one line
#   May use: view, xml.
# ("May use: nothing." for a room that needs no other). An include "tools/ROOM/..." in a
# room's sources must name the room itself or one it may use; a room without that line, or a
# source of the tool outside any room, fails the check.
#
# Of the library a room includes its interface, the layer ops/ (RaidLib, IRLib, what a caller
# groups operations with), the core records of lib/ and the public headers; the emulator
# (emulator/..., and os/Machine.h, the seam it stands behind) only where its line names
# "emulator". Anything else (ir/, mpi/, scsi/, model/, ...) lies beneath the interface.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/KelpraPublicHeaders.cmake)

if(NOT TOOLS_DIR)
  message(FATAL_ERROR "usage: cmake -DTOOLS_DIR=<tools folder> -P CheckToolRooms.cmake")
endif()

set(faults "")
file(GLOB loose LIST_DIRECTORIES false ${TOOLS_DIR}/*.cpp ${TOOLS_DIR}/*.h)
foreach(file IN LISTS loose)
  list(APPEND faults "${file}: a source of the tool outside its rooms")
endforeach()

file(GLOB entries LIST_DIRECTORIES true ${TOOLS_DIR}/*)
foreach(entry IN LISTS entries)
  if(NOT IS_DIRECTORY ${entry})
    continue()
  endif()
  get_filename_component(room ${entry} NAME)
  set(readme ${entry}/README.md)
  set(allowed "")
  if(EXISTS ${readme})
    file(STRINGS ${readme} uses REGEX "^May use: ")
  else()
    set(uses "")
  endif()
  list(LENGTH uses count)
  if(NOT count EQUAL 1)
    list(APPEND faults "${room}: README.md needs one line 'May use: ROOM, ROOM.' (or 'May use: nothing.')")
    continue()
  endif()
  string(REGEX REPLACE "^May use: " "" uses "${uses}")
  string(REGEX MATCHALL "[a-z]+" allowed "${uses}")
  list(REMOVE_ITEM allowed nothing)
  list(APPEND allowed ${room})

  file(GLOB_RECURSE sources ${entry}/*.cpp ${entry}/*.h ${entry}/*.in)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"tools/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"tools/([^/\"]+)/" named "${line}")
      set(target_room ${CMAKE_MATCH_1})
      if(NOT named)
        list(APPEND faults "${source}: ${line}: names no room")
      elseif(NOT target_room IN_LIST allowed)
        list(APPEND faults "${source}: ${line}: room ${room} may not use ${target_room}")
      endif()
    endforeach()

    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"(([a-z]+)/[^\"]+)\"" named "${line}")
      set(header ${CMAKE_MATCH_1})
      set(folder ${CMAKE_MATCH_2})
      if(folder MATCHES "^(tools|ops|lib)$" OR header IN_LIST KELPRA_PUBLIC_HEADERS)
        continue()
      endif()
      if(folder STREQUAL "emulator" OR header STREQUAL "os/Machine.h")
        if(NOT "emulator" IN_LIST allowed)
          list(APPEND faults "${source}: ${line}: room ${room} may not use the emulator")
        endif()
        continue()
      endif()
      list(APPEND faults "${source}: ${line}: beneath the library's public interface")
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "the tool's rooms include against their README.md:\n${text}")
endif()
message(STATUS "the tool's rooms include one way")
