add_library(audio_effects STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CSoundQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWaveSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_effects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_file.cpp
)
target_link_libraries(audio_effects PUBLIC platform_dsound platform_win state Threads::Threads)
