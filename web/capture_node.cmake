# The capture tool for Node.js (build-web/syksy-capture.js): the same sources
# as build/syksy-capture, with the offline backend, reading and writing the
# real file system. Included from web.cmake.
#
# PNG: Emscripten's own libpng and zlib ports are downloaded from outside
# Debian, so zlib and libpng are built here from Debian's sources of the
# versions the desktop build links (web/debian_sources.sh): the same deflate
# and the same filter choice give the same PNG files byte for byte.

# A second web build (the SIMD variant) may share the first one's sources.
set(SYKSY_DEBIAN_SRC ${CMAKE_BINARY_DIR}/debian-src CACHE PATH "Debian's zlib and libpng sources, unpacked")
set(_debian_src ${SYKSY_DEBIAN_SRC})
if(NOT EXISTS ${_debian_src}/libpng/pngwrite.c OR NOT EXISTS ${_debian_src}/zlib/deflate.c)
  # The archive is over the network: a failed download is tried again.
  foreach(_try 1 2 3)
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/debian_sources.sh ${_debian_src}
                    RESULT_VARIABLE _fetched)
    if(_fetched EQUAL 0)
      break()
    endif()
    message(STATUS "web/debian_sources.sh failed (try ${_try} of 3)")
    execute_process(COMMAND sleep 10)
  endforeach()
  if(NOT _fetched EQUAL 0)
    message(FATAL_ERROR "web/debian_sources.sh could not unpack zlib and libpng into ${_debian_src}")
  endif()
endif()

set(_zlib ${_debian_src}/zlib)
add_library(syksy_web_zlib STATIC
  ${_zlib}/adler32.c ${_zlib}/compress.c ${_zlib}/crc32.c ${_zlib}/deflate.c ${_zlib}/inffast.c
  ${_zlib}/inflate.c ${_zlib}/inftrees.c ${_zlib}/trees.c ${_zlib}/uncompr.c ${_zlib}/zutil.c)
target_include_directories(syksy_web_zlib SYSTEM PUBLIC ${_zlib})
# As Debian builds it for amd64.
target_compile_definitions(syksy_web_zlib PRIVATE UNALIGNED_OK _REENTRANT)
target_compile_options(syksy_web_zlib PRIVATE -w)

set(_png ${_debian_src}/libpng)
configure_file(${_png}/scripts/pnglibconf.h.prebuilt ${CMAKE_BINARY_DIR}/libpng/pnglibconf.h COPYONLY)
add_library(syksy_web_png STATIC
  ${_png}/png.c ${_png}/pngerror.c ${_png}/pngget.c ${_png}/pngmem.c ${_png}/pngset.c
  ${_png}/pngtrans.c ${_png}/pngwio.c ${_png}/pngwrite.c ${_png}/pngwtran.c ${_png}/pngwutil.c
  ${_png}/pngread.c ${_png}/pngrio.c ${_png}/pngrtran.c ${_png}/pngrutil.c ${_png}/pngpread.c)
target_include_directories(syksy_web_png SYSTEM PUBLIC ${_png} ${CMAKE_BINARY_DIR}/libpng)
target_link_libraries(syksy_web_png PUBLIC syksy_web_zlib)
target_compile_options(syksy_web_png PRIVATE -w)

add_library(PNG::PNG INTERFACE IMPORTED)
set_property(TARGET PNG::PNG PROPERTY INTERFACE_LINK_LIBRARIES syksy_web_png)

add_subdirectory(tools/common)
add_subdirectory(tools/capture)
add_executable(syksy-capture ${PROJECT_SOURCE_DIR}/tools/capture/main.cpp ${CMAKE_CURRENT_LIST_DIR}/spawn_none.cpp)
target_link_libraries(syksy-capture PRIVATE syksy_capture)
target_link_options(syksy-capture PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  # Compiled at once from the file: the asynchronous path would fetch() it,
  # which newer Node.js has and which takes no file names.
  -sWASM_ASYNC_COMPILATION=0
  # 16 MB of content, the whole song's sound (6 MB) and a frame list.
  -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1
  "SHELL:--pre-js ${CMAKE_CURRENT_LIST_DIR}/node_env.js")
set_target_properties(syksy-capture PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/node_env.js)
