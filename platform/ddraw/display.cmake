# The display side of the DirectDraw stand-in: display modes, the primary surface, cooperative levels,
# the system palette, window clippers and the presenter that hands the screen to the native window.
add_library(platform_ddraw_display STATIC
  ${CMAKE_CURRENT_LIST_DIR}/display_modes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/primary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_clipper.cpp
)
target_link_libraries(platform_ddraw_display PUBLIC platform_ddraw)
