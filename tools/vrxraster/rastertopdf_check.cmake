# Turns a PWG Raster stream into PDF with CUPS's rastertopdf filter, as a
# print system would, and checks the PDF's page count and page sizes with
# pdfinfo: what the output module writes must be readable by others.
#   cmake -DRASTERTOPDF=<filter> -DPDFINFO=<pdfinfo> -DINPUT=<file.pwg>
#         -DOUTPUT=<file.pdf> -DPAGES=<n> -DSIZES=<WxH,WxH,...>
#         [-DSPLITTER=<vrxraster>] -P rastertopdf_check.cmake
# With SPLITTER the input may hold several streams one after another (an
# engine that restarted): the filter reads one stream, so vrxraster --split
# cuts the input at its sync words and every stream becomes a PDF of its own
# (OUTPUT-1.pdf, ...); PAGES and SIZES then count over all of them.
foreach(var RASTERTOPDF PDFINFO INPUT OUTPUT PAGES SIZES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "rastertopdf_check.cmake needs -D${var}")
  endif()
endforeach()

set(inputs ${INPUT})
set(outputs ${OUTPUT})
if(DEFINED SPLITTER)
  string(REGEX REPLACE "\\.pdf$" "" stem "${OUTPUT}")
  file(GLOB stale "${stem}-stream-*.pwg" "${stem}-*.pdf")
  if(stale)
    file(REMOVE ${stale})
  endif()
  execute_process(COMMAND ${SPLITTER} --split ${INPUT} ${stem}-stream
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  message("vrxraster --split:\n${out}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "vrxraster --split failed (${code}):\n${err}")
  endif()
  string(REGEX MATCHALL "stream [0-9]+:" streams "${out}")
  list(LENGTH streams count)
  set(inputs)
  set(outputs)
  foreach(i RANGE 1 ${count})
    list(APPEND inputs ${stem}-stream-${i}.pwg)
    list(APPEND outputs ${stem}-${i}.pdf)
  endforeach()
endif()

string(REPLACE "," ";" sizes "${SIZES}")
set(page 0)
set(index 0)
foreach(input ${inputs})
  list(GET outputs ${index} output)
  math(EXPR index "${index} + 1")
  # The filter's arguments: job, user, title, copies, options, file. Without
  # a PPD it takes the page sizes from the raster headers.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PPD CONTENT_TYPE=image/pwg-raster
                          ${RASTERTOPDF} 1 user title 1 "" ${input}
                  OUTPUT_FILE ${output}
                  ERROR_VARIABLE err
                  RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "rastertopdf failed on ${input} (${code}):\n${err}")
  endif()
  execute_process(COMMAND ${PDFINFO} -f 1 -l 1000 ${output}
                  OUTPUT_VARIABLE info
                  ERROR_VARIABLE err
                  RESULT_VARIABLE code)
  message("pdfinfo ${output}:\n${info}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "pdfinfo failed (${code}):\n${err}")
  endif()
  if(NOT info MATCHES "\nPages: +([0-9]+)\n")
    message(FATAL_ERROR "${output}: no page count")
  endif()
  set(in_this ${CMAKE_MATCH_1})
  foreach(p RANGE 1 ${in_this})
    if(page GREATER_EQUAL PAGES)
      message(FATAL_ERROR "more than ${PAGES} pages")
    endif()
    list(GET sizes ${page} size)
    math(EXPR page "${page} + 1")
    string(REPLACE "x" " x " size "${size}")
    if(NOT info MATCHES "\nPage +${p} size: +${size} pts")
      message(FATAL_ERROR "page ${page} (${output} page ${p}) is not ${size} pts")
    endif()
  endforeach()
endforeach()
if(NOT page EQUAL PAGES)
  message(FATAL_ERROR "the PDF has ${page} pages, not ${PAGES}")
endif()
