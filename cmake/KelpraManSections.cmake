# Writes the help2man include file of kelpra(1): a section per subcommand made from that
# subcommand's own --help (nested ones too: "kelpra lab fail"), then the sections written by
# hand (tools/cli/kelpra.h2m). Lines are wrapped so that the page stays within 80 columns.
#   cmake -DTOOL=path/to/kelpra -DSTATIC=kelpra.h2m -DOUTPUT=sections.h2m -P KelpraManSections.cmake

# The man page indents a section's text by 7 columns and a subsection's by 3 more.
set(width 70)
# The column where the help's descriptions begin (CLI11's default).
set(description_column 30)

function(help_of words out)
  separate_arguments(arguments UNIX_COMMAND "${words} --help")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KELPRA_MACHINE ${TOOL} ${arguments}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${words} --help failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The names a help lists under "Subcommands:".
function(subcommands_of help out)
  set(names)
  if(help MATCHES "\nSubcommands:\n")
    string(REGEX REPLACE ".*\nSubcommands:\n" "" listing "${help}")
    string(REGEX REPLACE "\n\n.*" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^  ([a-z][a-z-]*)")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# `text` broken at blanks into lines of at most `limit` columns after `indent`, the lines
# after the first starting with `indent` (the first one's start is the caller's).
function(wrap_words text indent limit out)
  string(REPLACE " " ";" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    if(line STREQUAL "")
      set(candidate "${word}")
    else()
      set(candidate "${line} ${word}")
    endif()
    string(LENGTH "${candidate}" length)
    if(line STREQUAL "" OR length LESS_EQUAL limit)
      set(line "${candidate}")
    else()
      string(APPEND lines "${line}\n${indent}")
      set(line "${word}")
    endif()
  endforeach()
  set(${out} "${lines}${line}" PARENT_SCOPE)
endfunction()

# A help's lines within `width`: an option's description goes on under its own column, other
# text under its own indent.
function(wrap_help text out)
  # A semicolon would part CMake's lists: it stands in as another character meanwhile.
  string(REPLACE ";" "¤" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(result "")
  foreach(line IN LISTS lines)
    string(LENGTH "${line}" length)
    if(length LESS_EQUAL width)
      string(APPEND result "${line}\n")
      continue()
    endif()
    string(SUBSTRING "${line}" 0 ${description_column} head)
    string(SUBSTRING "${line}" ${description_column} -1 tail)
    string(REPEAT " " ${description_column} column)
    if(line MATCHES "^ " AND head MATCHES " $" AND NOT tail MATCHES "^ ")
      math(EXPR limit "${width} - ${description_column}")
      wrap_words("${tail}" "${column}" ${limit} wrapped)
      string(APPEND result "${head}${wrapped}\n")
    else()
      set(indent "")
      if(line MATCHES "^( +)")
        set(indent "${CMAKE_MATCH_1}")
      endif()
      string(LENGTH "${indent}" indent_length)
      string(SUBSTRING "${line}" ${indent_length} -1 body)
      math(EXPR limit "${width} - ${indent_length}")
      wrap_words("${body}" "${indent}" ${limit} wrapped)
      string(APPEND result "${indent}${wrapped}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" result "${result}")
  string(REPLACE "¤" ";" result "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Text as roff without filling: backslashes doubled as \e, a leading dot or quote escaped.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The section of one subcommand, then those of the subcommands it holds.
function(append_section words)
  help_of("${words}" text)
  subcommands_of("${text}" nested)
  # The footer (addresses, exit status, environment) is every subcommand's; the page has it
  # once. The lab's own footer is kept where it is first given, in "kelpra lab".
  string(REGEX REPLACE "\n+Addresses:.*" "" text "${text}")
  string(REGEX REPLACE " [a-z-]+$" "" parent "${words}")
  if(NOT parent STREQUAL words AND NOT parent STREQUAL "")
    string(REGEX REPLACE "\n+The lab is the machine.*" "" text "${text}")
  endif()
  wrap_help("${text}" text)
  as_roff("${text}" text)
  set_property(GLOBAL APPEND_STRING PROPERTY man_sections ".SS \"kelpra ${words}\"\n.nf\n${text}\n.fi\n")
  foreach(name IN LISTS nested)
    append_section("${words} ${name}")
  endforeach()
endfunction()

help_of("" help)
subcommands_of("${help}" names)
set_property(GLOBAL PROPERTY man_sections
             "[SUBCOMMANDS]\nEach subcommand takes the global options above and its own; its help, as\n.B kelpra SUBCOMMAND --help\nprints it:\n")
foreach(name IN LISTS names)
  append_section("${name}")
endforeach()
get_property(sections GLOBAL PROPERTY man_sections)
file(READ ${STATIC} static)
file(WRITE ${OUTPUT} "${sections}\n${static}")
