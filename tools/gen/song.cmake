# The song: sample synthesis and the score reader. The demo's loader (and the
# mixer it registers samples with) checks the result; they are compiled in
# here because the generator is built without the sanitizers.
target_sources(syksy-gen PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/song_synth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_score.cpp
  ${PROJECT_SOURCE_DIR}/music/module_loader.cpp
  ${PROJECT_SOURCE_DIR}/music/mixer.cpp
  ${PROJECT_SOURCE_DIR}/simd/simd.cpp)
target_include_directories(syksy-gen PRIVATE ${PROJECT_SOURCE_DIR}/music ${PROJECT_SOURCE_DIR}/simd)
