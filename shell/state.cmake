# The fixed records shared by every subsystem: the puzzle state, the preferences and their file,
# the install folder, the live music settings, and the play-area coordinates.
add_library(state STATIC
  ${CMAKE_CURRENT_LIST_DIR}/state/PuzzleState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state/PreferenceBlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state/MusicSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state/InstallFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state/PreferenceFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state/PlayArea.cpp
)
target_link_libraries(state PUBLIC platform_win)
