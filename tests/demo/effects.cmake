syksy_test(effects_tests
  ${CMAKE_CURRENT_LIST_DIR}/test_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_fx.cpp)
target_link_libraries(effects_tests PRIVATE syksy_demo syksy_data)
