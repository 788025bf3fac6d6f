# Every rendering mode prints through jobrender.dll into a FILE: printer's
# file with the pixels the native pipeline draws (the hashes of
# render/sheet/expected_pixels.h): a monochrome job (mode 1), a job that
# checks for black-only sheets with sheets black, colour, black (the engine
# changes after the first: two streams in one file), and a default-quality
# job (mode 3).
#   cmake -DCMD=<emulator;jobplay> -DHEADER=<expected_pixels.h> -DWORK=<dir>
#         -P rendering_modes_check.cmake
if(NOT DEFINED CMD OR NOT DEFINED HEADER OR NOT DEFINED WORK)
  message(FATAL_ERROR "rendering_modes_check.cmake needs -DCMD, -DHEADER and -DWORK")
endif()
file(MAKE_DIRECTORY ${WORK})

# The expected hashes, as the native tests hold them.
file(READ ${HEADER} header)
foreach(name kTextPageHash150 kMonochromeTextPageHash150 kBlackPageHash150)
  if(NOT header MATCHES "${name} = 0x([0-9a-f]+)ull")
    message(FATAL_ERROR "${HEADER} holds no ${name}")
  endif()
  set(${name} ${CMAKE_MATCH_1})
endforeach()

# Wine sees the Unix file system as drive Z:.
function(windows_path out path)
  string(REPLACE "/" "\\" p "Z:${path}")
  set(${out} "${p}" PARENT_SCOPE)
endfunction()

set(failures)
# Runs jobplay with |args| and compares its sheet hashes and streams.
function(play name hashes streams)
  execute_process(COMMAND ${CMD} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  message("---- ${name}: jobplay ${ARGN}\nexit status: ${code}\n${out}${err}")
  if(NOT code EQUAL 0)
    list(APPEND failures "${name}: exit status ${code}")
  elseif(NOT out MATCHES "error-flags: 0x00000000\n")
    list(APPEND failures "${name}: error flags set")
  elseif(NOT out MATCHES "sheet-hashes: ([0-9a-f ]+)\n")
    list(APPEND failures "${name}: no sheet hashes")
  else()
    string(STRIP "${CMAKE_MATCH_1}" got)
    if(NOT got STREQUAL "${hashes}")
      list(APPEND failures "${name}: sheets ${got}, native ${hashes}")
    endif()
    if(NOT out MATCHES "streams: ${streams}\n")
      list(APPEND failures "${name}: not ${streams} stream(s)")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

windows_path(mono_file ${WORK}/monochrome.prn)
windows_path(switch_file ${WORK}/black_colour_black.prn)
play(monochrome "${kMonochromeTextPageHash150}" 1
     --mode 1 --page-kind text --pages 1 --dpi 150 --output ${mono_file})
play(black_colour_black "${kBlackPageHash150} ${kTextPageHash150} ${kBlackPageHash150}" 2
     --black-check --page-kind black,text,black --pages 3 --dpi 150 --output ${switch_file})
play(default_quality "${kTextPageHash150}" 1 --mode 3 --page-kind text --pages 1 --dpi 150)

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
message("monochrome, black/colour switching and default-quality jobs: the native pixels")
