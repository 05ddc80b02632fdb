# MIDI music (the built-in songs or the user's play list) and CD audio, over the MCI stand-in.
add_library(audio_music STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BuiltinSongs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CdPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDOptionsDlg.cpp
)
target_link_libraries(audio_music PUBLIC platform_mci platform_winui platform_win state)
