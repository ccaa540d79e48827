# Writes the tool's bash completion script: cmake -DTOOL=kelpra -DOUT=file -P WriteCompletion.cmake
execute_process(COMMAND ${TOOL} completion bash OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${TOOL} completion bash failed: ${status}")
endif()
