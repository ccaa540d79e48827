# Checks that the tool's rooms include one another only as their README.md files allow.
#
#   cmake -DTOOLS_DIR=<source>/tools -P CheckToolRooms.cmake
#
# Every folder under tools/ is a room with a README.md holding one line
#   May use: view, xml.
# ("May use: nothing." for a room that needs no other). An include "tools/ROOM/..." in a
# room's sources must name the room itself or one it may use; a room without that line, or a
# source of the tool outside any room, fails the check.
cmake_minimum_required(VERSION 3.20)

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
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "the tool's rooms include against their README.md:\n${text}")
endif()
message(STATUS "the tool's rooms include one way")
