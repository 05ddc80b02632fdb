# The floating windows as the piece operations reach them (the end of a puzzle, undo).
add_library(shell_ops_windows STATIC ${CMAKE_CURRENT_LIST_DIR}/OperationsWindows.cpp)
target_link_libraries(shell_ops_windows PUBLIC shell_app shell_boxes shell_mapwins shell_palette shell_input)
