# The song: sample synthesis and the score reader; the demo's player checks
# the result.
target_sources(syksy-gen PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/song_synth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_score.cpp)
target_link_libraries(syksy-gen PRIVATE syksy_music)
