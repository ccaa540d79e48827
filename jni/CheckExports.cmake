# cmake -DOBJDUMP=... -DLIBRARY=kelpra.dll -DEXPECTED=16 -P CheckExports.cmake
# Fails unless the DLL's export table names EXPECTED native methods of IRDataProc, and the
# C++ interface's operations that take an unsigned long under their unsigned long names.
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

# A native module compiled against a header written with the interface's own types (unsigned
# long, 32 bits on Windows, mangled "m") binds to these names; uint32_t would export "j".
set(unsigned_long_operations
  _ZN7RaidLib18createLogicalDriveE4Addrm14AddrCollectionmi
  _ZN5IRLib18createLogicalDriveE4Addrm14AddrCollectionmi
  _ZN7RaidLib12setDebugMaskEm)
foreach(name ${unsigned_long_operations})
  if(NOT table MATCHES "\\] ${name}\n")
    message(FATAL_ERROR "${LIBRARY} does not export ${name}")
  endif()
endforeach()
