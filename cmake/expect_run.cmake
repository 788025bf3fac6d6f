# Runs a command and checks its exit status and standard output, for tests of
# a program's exit codes (add_test alone can only tell zero from non-zero).
#   cmake -DCMD=<cmd;args...> -DEXPECT=<code> [-DINPUT=<file>]
#         [-DMATCH=<regex>] [-DREJECT=<regex>] [-DNO_OUTPUT=ON] -P expect_run.cmake
# INPUT is fed to standard input; MATCH must match standard output, REJECT
# must not; NO_OUTPUT requires standard output to be empty. Carriage returns
# are removed first, so the patterns see Unix line ends.
if(NOT DEFINED CMD OR NOT DEFINED EXPECT)
  message(FATAL_ERROR "expect_run.cmake needs -DCMD and -DEXPECT")
endif()

set(input_args)
if(DEFINED INPUT)
  set(input_args INPUT_FILE ${INPUT})
endif()

execute_process(COMMAND ${CMD} ${input_args}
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
if(NO_OUTPUT AND NOT out STREQUAL "")
  message(FATAL_ERROR "standard output should be empty")
endif()
