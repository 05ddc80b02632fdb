# Surfaces, pixel formats, the standard palette, blits and depth conversions.
# The five picture loaders of DDSurface live in pictures_formats, which links back to this library.
add_library(pictures_surface STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Blit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DDSurface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FreeStaticColors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GdiPalette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PixelFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Scale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StandardPalette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SurfaceDraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SurfacePalette.cpp
)
target_link_libraries(pictures_surface PUBLIC platform_ddraw platform_win pictures_formats)
