# cmake -DSOURCE_DIR=... -DOUTPUT_DIR=.../include/kelpra -DHEADERS="lib/Ret.h|..." -P StagePublicHeaders.cmake
# Copies each public header to OUTPUT_DIR under its file name, its includes of other public
# headers ("lib/Ret.h") turned into the installed form ("kelpra/Ret.h"). A public header that
# includes a project header outside the list is an error: the installed tree would not compile.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" headers "${HEADERS}")
set(public_names)
foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  list(APPEND public_names ${name})
endforeach()

foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  file(READ ${SOURCE_DIR}/${header} text)
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${line}")
    if(NOT included IN_LIST headers)
      message(FATAL_ERROR "public header ${header} includes ${included}, which is not a public header")
    endif()
    get_filename_component(included_name ${included} NAME)
    string(REPLACE "${line}" "#include \"kelpra/${included_name}\"" text "${text}")
  endforeach()
  file(WRITE ${OUTPUT_DIR}/${name}.new "${text}")
  file(COPY_FILE ${OUTPUT_DIR}/${name}.new ${OUTPUT_DIR}/${name} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUTPUT_DIR}/${name}.new)
endforeach()
