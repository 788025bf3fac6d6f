# cmake -DOBJDUMP=<objdump> -DDLL=<dll> -P check_no_imports.cmake
# Fails when the data library imports a DLL or exports anything. GNU ld always
# writes an empty export directory and a lone null import descriptor for a
# DLL; those carry nothing, so the check looks at what they list.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
string(FIND "${out}" "DLL Name:" pos)
if(NOT pos EQUAL -1)
  message(FATAL_ERROR "${DLL} imports a DLL")
endif()
string(FIND "${out}" "The Export Tables" pos)
if(NOT pos EQUAL -1)
  string(REGEX MATCH "Number in:[ \t\r\n]+Export Address Table[ \t]+([0-9a-fA-F]+)[ \t\r\n]+\\[Name Pointer/Ordinal\\] Table[ \t]+([0-9a-fA-F]+)"
         counts "${out}")
  # if(MATCHES) overwrites CMAKE_MATCH_<n>, so keep both counts first.
  set(functions "${CMAKE_MATCH_1}")
  set(names "${CMAKE_MATCH_2}")
  if(NOT counts OR NOT functions MATCHES "^0+$" OR NOT names MATCHES "^0+$")
    message(FATAL_ERROR "${DLL} exports entries")
  endif()
endif()
string(FIND "${out}" "AddressOfEntryPoint\t0000000000000000" pos)
if(pos EQUAL -1)
  message(FATAL_ERROR "${DLL} has an entry point")
endif()
message(STATUS "${DLL}: no imports, no exports, no entry point")
