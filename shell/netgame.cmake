# The start and end of network games: the host's and the joining player's sequences, lobby
# launches, the thumbnail, the barrier of a network puzzle's building, and the session's end.
add_library(shell_netgame STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NetworkGame.cpp
)
target_link_libraries(shell_netgame PUBLIC shell_app net_session net_session_threads net_dispatch net_delivery net_players
                      platform_dplay pictures_formats pictures_surface state)

# The view's commands reach the network game (session lost, players window) and the help file.
target_link_libraries(shell_view_commands PUBLIC shell_netgame shell_tooldlgs model_surfaces)

# The help file, embedded and written into the install folder at start-up.
add_library(resources_help OBJECT)
quilfen_add_resource(resources_help TYPE HELPFILE ID quilfen.hlp FILE ${CMAKE_SOURCE_DIR}/resources/help/quilfen.hlp)
target_link_libraries(resources_help PUBLIC platform_win)

# The program's parts of the network game: the network dialogs and threads behind the sequences.
add_library(shell_netgame_parts STATIC ${CMAKE_CURRENT_LIST_DIR}/NetworkGameParts.cpp)
target_link_libraries(shell_netgame_parts PUBLIC shell_netgame net_dialogs_connect net_dialogs_wait net_transfer
                      net_session_threads)
