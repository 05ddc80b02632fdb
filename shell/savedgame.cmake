# The saved puzzle file: writing it atomically, and reading it back checked whole before the game
# in play is replaced.
add_library(shell_savedgame STATIC ${CMAKE_CURRENT_LIST_DIR}/SavedPuzzleFile.cpp)
target_link_libraries(shell_savedgame PUBLIC shell_app platform_ini state model model_ops model_surfaces net_delivery
                      net_dispatch)
