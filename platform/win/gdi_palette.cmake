# GDI palettes and the screen's system palette.
add_library(platform_gdi_palette STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gdi_palette.cpp
)
target_link_libraries(platform_gdi_palette PUBLIC platform_win)
