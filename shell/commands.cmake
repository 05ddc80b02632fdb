# The view's dialog commands: what the view's hooks run for the colour menu, About, the sound and
# music options and the tool dialogs.
add_library(shell_view_commands STATIC ${CMAKE_CURRENT_LIST_DIR}/ViewCommands.cpp)
target_link_libraries(shell_view_commands PUBLIC shell_view shell_mapwins shell_boxes shell_palette shell_tooldlgs
                      shell_tooldlgs_commands audio_dialogs audio_music pictures_movie state)
