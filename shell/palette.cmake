# The tool palette: the floating window of tools, window and outline toggles, colours, undo and the
# game's menu strip, above the puzzle view.
add_library(shell_palette STATIC ${CMAKE_CURRENT_LIST_DIR}/CToolPalette.cpp ${CMAKE_CURRENT_LIST_DIR}/PaletteColours.cpp)
target_link_libraries(shell_palette PUBLIC shell_input shell_input_binding pictures_movie pictures_display state platform_winui)
