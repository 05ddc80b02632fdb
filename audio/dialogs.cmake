# The sound option dialogs: "Enable/Disable Sounds" and "MIDI Options..." with its play list.
add_library(audio_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CSoundsDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMidiOptionsDlg.cpp
)
target_link_libraries(audio_dialogs PUBLIC audio_music platform_ini platform_winui platform_win state)
