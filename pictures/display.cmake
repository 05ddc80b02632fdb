# The display: DDDisplay over the primary surface, display modes and the display palette.
add_library(pictures_display STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DDDisplay.cpp
)
target_link_libraries(pictures_display PUBLIC pictures_surface platform_ddraw_display)
