# cmake -DOBJDUMP=... -DLIBRARY=kelpra.dll -DEXPECTED=16 -P CheckExports.cmake
# Fails unless the DLL's export table names EXPECTED native methods of IRDataProc.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the export table of ${LIBRARY}")
endif()
string(REGEX MATCHALL "Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_[A-Za-z]+" names "${table}")
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(NOT count EQUAL EXPECTED)
  message(FATAL_ERROR "${LIBRARY} exports ${count} native methods, not ${EXPECTED}: ${names}")
endif()
