# The 3D scenes: mesh builders, the two scenes and the 3D Studio writer.
target_sources(syksy-gen PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_insect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_3ds.cpp)

# A look at the scenes as the demo draws them (needs the scene readers).
get_target_property(_asset_sources syksy_assets SOURCES)
if(NOT SYKSY_UNIT_TESTS_ONLY AND "tds_reader.cpp" IN_LIST _asset_sources)
  add_executable(syksy-scene-preview ${CMAKE_CURRENT_LIST_DIR}/scene_preview.cpp)
  target_link_libraries(syksy-scene-preview PRIVATE syksy_assets syksy_engine3d PNG::PNG)
  set_target_properties(syksy-scene-preview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
