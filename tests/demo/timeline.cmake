# End to end through the capture engine (the demo on the offline backend).
syksy_test_once(timeline_tests ${CMAKE_CURRENT_LIST_DIR}/test_timeline.cpp)
target_link_libraries(timeline_tests PRIVATE syksy_capture)
