# cmake -DNM=nm -DLIBRARY=libkelpra.so -DEXPECTED=kelpra-exports.txt -P CheckSharedExports.cmake
# Fails unless the defined dynamic symbols of the shared library, demangled, are exactly the
# lines of EXPECTED (blank lines and lines starting with # aside): nothing of the internals
# leaks out, and nothing of the interface is missing.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the dynamic symbols of ${LIBRARY}: ${errors}")
endif()

# One "address type name" line per symbol; a name may contain spaces but no line end.
string(REPLACE "\n" ";" lines "${table}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)  # constructor and destructor variants demangle alike

file(STRINGS ${EXPECTED} expected_lines)
set(expected)
foreach(line IN LISTS expected_lines)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    list(APPEND expected "${line}")
  endif()
endforeach()

set(unexpected ${exported})
list(REMOVE_ITEM unexpected ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
if(unexpected OR missing)
  list(JOIN unexpected "\n  " unexpected_text)
  list(JOIN missing "\n  " missing_text)
  message(FATAL_ERROR "${LIBRARY} does not export the intended symbols of ${EXPECTED}\n"
                      "exported but not listed:\n  ${unexpected_text}\n"
                      "listed but not exported:\n  ${missing_text}")
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: the ${count} intended symbols exported, nothing else")
