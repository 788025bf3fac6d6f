# Turns a PWG Raster stream into PDF with CUPS's rastertopdf filter, as a
# print system would, and checks the PDF's page count and page sizes with
# pdfinfo: what the output module writes must be readable by others.
#   cmake -DRASTERTOPDF=<filter> -DPDFINFO=<pdfinfo> -DINPUT=<file.pwg>
#         -DOUTPUT=<file.pdf> -DPAGES=<n> -DSIZES=<WxH,WxH,...> -P rastertopdf_check.cmake
foreach(var RASTERTOPDF PDFINFO INPUT OUTPUT PAGES SIZES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "rastertopdf_check.cmake needs -D${var}")
  endif()
endforeach()

# The filter's arguments: job, user, title, copies, options, file. Without a
# PPD it takes the page sizes from the raster headers.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PPD CONTENT_TYPE=image/pwg-raster
                        ${RASTERTOPDF} 1 user title 1 "" ${INPUT}
                OUTPUT_FILE ${OUTPUT}
                ERROR_VARIABLE err
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "rastertopdf failed (${code}):\n${err}")
endif()

execute_process(COMMAND ${PDFINFO} -f 1 -l ${PAGES} ${OUTPUT}
                OUTPUT_VARIABLE info
                ERROR_VARIABLE err
                RESULT_VARIABLE code)
message("pdfinfo:\n${info}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "pdfinfo failed (${code}):\n${err}")
endif()
if(NOT info MATCHES "\nPages: +${PAGES}\n")
  message(FATAL_ERROR "the PDF does not have ${PAGES} pages")
endif()
string(REPLACE "," ";" sizes "${SIZES}")
set(page 0)
foreach(size ${sizes})
  string(REPLACE "x" " x " size "${size}")
  math(EXPR page "${page} + 1")
  if(NOT info MATCHES "\nPage +${page} size: +${size} pts")
    message(FATAL_ERROR "page ${page} is not ${size} pts")
  endif()
endforeach()
