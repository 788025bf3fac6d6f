# Runs a command and checks its exit status, for tests of a program's exit
# codes (add_test alone can only tell zero from non-zero).
#   cmake -DCMD=<cmd;args...> -DEXPECT=<code> [-DINPUT=<file>]
#         [-DOUTPUT_MATCH=<regex>] [-DNO_OUTPUT=ON] -P expect_exit.cmake
# INPUT is fed to standard input; OUTPUT_MATCH must match standard output;
# NO_OUTPUT requires standard output to be empty.
if(NOT DEFINED CMD OR NOT DEFINED EXPECT)
  message(FATAL_ERROR "expect_exit.cmake needs -DCMD and -DEXPECT")
endif()

set(input_args)
if(DEFINED INPUT)
  set(input_args INPUT_FILE ${INPUT})
endif()

execute_process(COMMAND ${CMD} ${input_args}
                RESULT_VARIABLE code
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)

message("exit status: ${code}")
message("stdout:\n${out}")
message("stderr:\n${err}")

if(NOT code STREQUAL EXPECT)
  message(FATAL_ERROR "expected exit status ${EXPECT}, got ${code}")
endif()
if(DEFINED OUTPUT_MATCH AND NOT out MATCHES "${OUTPUT_MATCH}")
  message(FATAL_ERROR "standard output does not match: ${OUTPUT_MATCH}")
endif()
if(NO_OUTPUT AND NOT out STREQUAL "")
  message(FATAL_ERROR "standard output should be empty")
endif()
