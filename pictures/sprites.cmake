# Sprite strips and the palette helpers for 8-bit bitmaps.
add_library(pictures_sprites STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SpriteStrip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaletteHelpers.cpp
)
target_link_libraries(pictures_sprites PUBLIC pictures_surface pictures_formats pictures_gpf platform_gdi_palette)
