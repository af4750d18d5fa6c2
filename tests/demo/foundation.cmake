syksy_test(foundation_tests
  ${CMAKE_CURRENT_LIST_DIR}/test_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_offline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_embedded.cpp)
target_link_libraries(foundation_tests PRIVATE syksy_offline syksy_data)

# Not on Windows: fork, signals and /proc (win/test_windows.sh runs the
# Windows programs under wine instead).
if(NOT SYKSY_UNIT_TESTS_ONLY AND NOT WIN32)
  # Runs the real programs under SDL's dummy drivers.
  syksy_test(program_tests ${CMAKE_CURRENT_LIST_DIR}/test_program.cpp)
  target_compile_definitions(program_tests PRIVATE SYKSY_PROGRAM_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(program_tests PRIVATE syksy_version)
  add_dependencies(program_tests syksy syksyw)
endif()
