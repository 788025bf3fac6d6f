# Runs the throw-away ctest project in DIR and succeeds only when both crash
# probes were reported as failed.
execute_process(COMMAND ${CTEST} --test-dir ${DIR} --output-on-failure
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(result EQUAL 0)
  message(FATAL_ERROR "a crashing test process was reported as passed")
endif()
if(NOT output MATCHES "0% tests passed, 2 tests failed out of 2")
  message(FATAL_ERROR "expected both crash probes to fail")
endif()
if(NOT output MATCHES "test process crashed: exception 0xC0000005")
  message(FATAL_ERROR "the crash filter of the test main did not report the fault")
endif()
