# Writes the help2man include file of kelpra(1): a section per subcommand made from that
# subcommand's own --help, then the sections written by hand (tools/cli/kelpra.h2m).
#   cmake -DTOOL=path/to/kelpra -DSTATIC=kelpra.h2m -DOUTPUT=sections.h2m -P KelpraManSections.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KELPRA_MACHINE ${TOOL} --help
                OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()

# Text as roff without filling: backslashes doubled as \e, a leading dot or quote escaped.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REGEX REPLACE ".*\nSubcommands:\n" "" listing "${help}")
string(REGEX REPLACE "\n\n.*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(sections "[SUBCOMMANDS]\nEach subcommand takes the global options above and its own; its help, as\n.B kelpra SUBCOMMAND --help\nprints it:\n")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^  ([a-z][a-z-]*)")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KELPRA_MACHINE ${TOOL} ${name} --help
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${name} --help failed")
  endif()
  # The footer (addresses, exit status, environment) is every subcommand's; the page has it once.
  string(REGEX REPLACE "\n+Addresses:.*" "" text "${text}")
  as_roff("${text}" text)
  string(APPEND sections ".SS \"kelpra ${name}\"\n.nf\n${text}\n.fi\n")
endforeach()
file(READ ${STATIC} static)
file(WRITE ${OUTPUT} "${sections}\n${static}")
