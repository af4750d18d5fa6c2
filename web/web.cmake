# The demo as a web page: the same sources built with Emscripten (emcmake).
# Included from the root CMakeLists.txt when the compiler is Emscripten's.
# The content comes from a desktop build's generator: pass its data folder as
# SYKSY_DATA_DIR (the Makefile's `web` target does).

if(NOT SYKSY_DATA_DIR OR NOT EXISTS ${SYKSY_DATA_DIR}/footage.rgb332)
  message(FATAL_ERROR "SYKSY_DATA_DIR must name a desktop build's generated data folder")
endif()

add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/compat.h")

# The SSE paths as WebAssembly SIMD through Emscripten's SSE headers
# (simd/simd.h takes it as the sse2 level). Off by default: in the page
# and under node the 3D scenes run about twice as slow with it as the plain
# paths do (bench/README.md).
option(SYKSY_WEB_SIMD "WebAssembly SIMD for the SSE paths" OFF)
if(SYKSY_WEB_SIMD)
  add_compile_options(-msimd128 -msse2)
  add_link_options(-msimd128)
endif()

# Emscripten's own SDL 1.2 (JavaScript, prebuilt in Debian's emscripten).
add_library(PkgConfig::SDL INTERFACE IMPORTED)
target_compile_options(PkgConfig::SDL INTERFACE -sUSE_SDL=1)
target_include_directories(PkgConfig::SDL INTERFACE ${EMSCRIPTEN_SYSROOT}/include/SDL)
target_link_options(PkgConfig::SDL INTERFACE -sUSE_SDL=1)

# There is no libjpeg for the web, and the demo's content holds no JPEG
# (its textures are IFF pictures): the JPEG entries report failure there.
add_library(JPEG::JPEG INTERFACE IMPORTED)

set(SYKSY_UNIT_TESTS_ONLY ON)  # no desktop programs from demo/
set(SYKSY_DATA_FILES)
foreach(f material.txt font.lbm opening.lbm closing.lbm mosaic.lbm ruska.lbm env2.lbm env4.lbm
          footage.rgb332 song.mod scene1.3ds scene2.3ds)
  list(APPEND SYKSY_DATA_FILES ${SYKSY_DATA_DIR}/${f})
endforeach()
add_custom_target(syksy_content)

add_subdirectory(simd)
add_subdirectory(raster)
add_subdirectory(engine3d)
add_subdirectory(assets)
add_subdirectory(music)
add_subdirectory(demo)

get_target_property(_asset_sources syksy_assets SOURCES)
list(REMOVE_ITEM _asset_sources jpeg_glue.cpp)
list(APPEND _asset_sources ${CMAKE_CURRENT_LIST_DIR}/jpeg_none.cpp)
set_property(TARGET syksy_assets PROPERTY SOURCES ${_asset_sources})

set(_web ${CMAKE_CURRENT_LIST_DIR})
add_executable(syksy ${PROJECT_SOURCE_DIR}/demo/main.cpp)
target_link_libraries(syksy PRIVATE syksy_demo syksy_display_sdl syksy_audio_sdl syksy_data)
target_link_options(syksy PRIVATE
  # The timeline's loops block; they yield once per frame pass through an
  # awaited requestAnimationFrame. Only direct calls lead there.
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1
  # 16 MB of content is linked in; growth alone cannot place it.
  -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1
  # The page starts the program on a click, as "syksyw" (the window variant:
  # the page has its own full-screen button); its exit() ends the page.
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sEXPORTED_RUNTIME_METHODS=callMain
  -sENVIRONMENT=web
  # The sound: the page's own Web Audio output in place of SDL's.
  "SHELL:--js-library ${_web}/audio.js")
set_target_properties(syksy PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS ${_web}/audio.js)
# The page beside the program; building the program brings it up to date.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${_web}/index.html ${CMAKE_BINARY_DIR}/index.html
  DEPENDS ${_web}/index.html
  VERBATIM)
add_custom_target(syksy_page DEPENDS ${CMAKE_BINARY_DIR}/index.html)
add_dependencies(syksy syksy_page)
# The download compressed for servers that send it so (web/serve.py does),
# and its real size for the loading bar.
find_program(BROTLI brotli REQUIRED)
find_program(GZIP gzip REQUIRED)
add_custom_command(TARGET syksy POST_BUILD
  COMMAND ${BROTLI} -f -q 10 -w 24 -o syksy.wasm.br syksy.wasm
  COMMAND ${GZIP} -9 -n -k -f syksy.wasm
  COMMAND ${CMAKE_COMMAND} -DWASM=syksy.wasm -DOUT=syksy.wasm.json -P ${_web}/manifest.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)

# The capture tool for Node.js, in a file of its own.
include(${CMAKE_CURRENT_LIST_DIR}/capture_node.cmake)
