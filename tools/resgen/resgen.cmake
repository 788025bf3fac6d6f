# vrx_resgen_files(<stamp variable> <directory variable>)
# The Windows tree cross-compiles, so its own targets cannot run at build
# time: the generator is compiled again here with the build host's C++
# compiler (its few sources directly, no CMake target) and run into
# <build>/resgen. The stamp it writes last is what the resource scripts
# depend on (vrx_module ... RESOURCE_DEPENDS); the directory is where they
# find the files.
function(vrx_resgen_files stamp_var dir_var)
  set(src ${CMAKE_SOURCE_DIR}/tools/resgen)
  set(out ${CMAKE_BINARY_DIR}/resgen)
  set(sources ${src}/canvas.cpp ${src}/image_files.cpp ${src}/sound_file.cpp ${src}/help_pages.cpp
              ${src}/catalogue.cpp ${src}/stamp_files.cpp ${src}/resgen_main.cpp)
  file(GLOB headers ${src}/*.h)
  find_program(VRX_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(exe ${CMAKE_BINARY_DIR}/resgen_host/resgen)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resgen_host
    COMMAND ${VRX_HOST_CXX} -std=c++20 -O1 ${VRX_WARNING_FLAGS} -I${CMAKE_SOURCE_DIR} ${sources} -o ${exe}
    DEPENDS ${sources} ${headers} ${CMAKE_SOURCE_DIR}/monitor/resources/resource_ids.h
    COMMENT "Building the resource generator for the build host"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out}/resgen.stamp
    COMMAND ${exe} ${out}
    DEPENDS ${exe}
    COMMENT "Generating the UI resource modules' pictures, icons, sounds and help pages"
    VERBATIM)
  set(${stamp_var} ${out}/resgen.stamp PARENT_SCOPE)
  set(${dir_var} ${out} PARENT_SCOPE)
endfunction()
