# Runs a program and checks its exit status and standard output.
#   cmake -DCMD=<cmd;args...> -DEXPECT=<code> [-DMATCH=<regex>] [-DREJECT=<regex>]
#         -P check_run.cmake
# MATCH must match the output, REJECT must not. Carriage returns are removed
# first, so the patterns see Unix line ends.
if(NOT DEFINED CMD OR NOT DEFINED EXPECT)
  message(FATAL_ERROR "check_run.cmake needs -DCMD and -DEXPECT")
endif()

execute_process(COMMAND ${CMD}
                RESULT_VARIABLE code
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(REPLACE "\r" "" out "${out}")

message("exit status: ${code}")
message("stdout:\n${out}")
message("stderr:\n${err}")

if(NOT code STREQUAL EXPECT)
  message(FATAL_ERROR "expected exit status ${EXPECT}, got ${code}")
endif()
if(DEFINED MATCH AND NOT out MATCHES "${MATCH}")
  message(FATAL_ERROR "standard output does not match: ${MATCH}")
endif()
if(DEFINED REJECT AND out MATCHES "${REJECT}")
  message(FATAL_ERROR "standard output matches what it must not: ${REJECT}")
endif()
