# Windows: SDL.dll beside the programs, and `windows-zip` (make windows-zip):
# build-win64/syksy-VERSION-win64.zip with the programs, SDL.dll,
# syksy-content.dll (with SYKSY_SHARED_CONTENT, as the Makefile builds), the licences
# of everything inside and README.txt.
set(_deps ${SYKSY_WIN_DEPS})
set(_src ${CMAKE_BINARY_DIR}/debian-src)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/SDL.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${_deps}/bin/SDL.dll ${CMAKE_BINARY_DIR}/SDL.dll
  DEPENDS ${_deps}/bin/SDL.dll)
add_custom_target(syksy_sdl_dll ALL DEPENDS ${CMAKE_BINARY_DIR}/SDL.dll)

set(_name syksy-${PROJECT_VERSION}-win64)
set(_stage ${CMAKE_BINARY_DIR}/${_name})
set(_zip ${CMAKE_BINARY_DIR}/${_name}.zip)
set(_programs syksy syksyw syksy-capture syksy-asset)
set(_files)
foreach(p IN LISTS _programs)
  list(APPEND _files $<TARGET_FILE:${p}>)
endforeach()
# The content once for all four programs, when it is a DLL.
set(_shared)
set(_shared_target)
set(_shared_staged)
if(SYKSY_SHARED_CONTENT)
  set(_shared $<TARGET_FILE:syksy_data>)
  set(_shared_target syksy_data)
  set(_shared_staged ${_stage}/$<TARGET_FILE_NAME:syksy_data>)
endif()
# Each licence as NAME.txt under licences/: ours, SDL's LGPL (its source
# offer is in README.txt), libjpeg-turbo's (with the IJG's), libpng's,
# zlib's, and the mingw-w64 runtime's linked into every program.
set(_licences
  "syksy|${PROJECT_SOURCE_DIR}/LICENSE"
  "SDL-LGPL-2.1|${_src}/sdl/COPYING"
  "libjpeg-turbo|${_src}/libjpeg-turbo/LICENSE.md"
  "libjpeg-IJG|${_src}/libjpeg-turbo/README.ijg"
  "libpng|${_src}/libpng/LICENSE"
  "zlib|${_src}/zlib/LICENSE"
  "mingw-w64-runtime|/usr/share/doc/mingw-w64-common/copyright")
set(_copies)
foreach(l IN LISTS _licences)
  string(REPLACE "|" ";" parts "${l}")
  list(GET parts 0 n)
  list(GET parts 1 f)
  list(APPEND _copies COMMAND ${CMAKE_COMMAND} -E copy ${f} ${_stage}/licences/${n}.txt)
endforeach()
# The SDL source's Debian version, for README.txt's source offer.
file(STRINGS ${_src}/sdl/debian/changelog _sdl_line LIMIT_COUNT 1)
string(REGEX REPLACE "^[^(]*\\(([^)]*)\\).*" "\\1" SYKSY_SDL_DEBIAN_VERSION "${_sdl_line}")
configure_file(${PROJECT_SOURCE_DIR}/win/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
add_custom_command(OUTPUT ${_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage} ${_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}/licences
  COMMAND ${CMAKE_COMMAND} -E copy ${_files} ${_shared} ${CMAKE_BINARY_DIR}/SDL.dll ${CMAKE_BINARY_DIR}/README.txt ${_stage}
  ${_copies}
  COMMAND ${CMAKE_STRIP} ${_stage}/syksy.exe ${_stage}/syksyw.exe ${_stage}/syksy-capture.exe ${_stage}/syksy-asset.exe ${_shared_staged}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${_zip} --format=zip ${_name}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${_programs} ${_shared_target} syksy_sdl_dll ${PROJECT_SOURCE_DIR}/win/README.txt.in
  COMMENT "Packing ${_name}.zip"
  VERBATIM)
add_custom_target(windows-zip DEPENDS ${_zip})
