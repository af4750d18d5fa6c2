# The pictures' and the footage's helpers.
target_sources(syksy-gen PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pic_iff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pic_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pic_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pic_forest.cpp)
