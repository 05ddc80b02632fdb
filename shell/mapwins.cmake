# The Overview (a map of the table that pans the view) and the Preview (the picture or the running
# movie): floating child windows of the view.
add_library(shell_mapwins STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FloatingWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/COverviewWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPreviewWnd.cpp)
target_link_libraries(shell_mapwins PUBLIC shell_app state model pictures_display pictures_surface
                      platform_winui)
if(TARGET shell_view AND TARGET shell_input AND TARGET shell_input_binding)
  target_link_libraries(shell_mapwins PUBLIC shell_view shell_input shell_input_binding)
endif()
