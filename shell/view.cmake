# The puzzle view: painting the play area into the back buffer and onto the display, zoom and
# panning, the display-mode choice, window coordinates and the view's hit test.
add_library(shell_view STATIC ${CMAKE_CURRENT_LIST_DIR}/CQuilfenView.cpp)
target_link_libraries(shell_view PUBLIC shell_app state model model_surfaces pictures_display
                      pictures_surface platform_winui net_players net_dispatch model_ops)
if(TARGET shell_input)
  target_link_libraries(shell_view PUBLIC shell_input)
endif()
