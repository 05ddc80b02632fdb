# Surfaces, pixel formats, the standard palette, blits and depth conversions.
# The five picture loaders of DDSurface live in pictures_formats; until that library exists in the
# build, a fallback whose loads all fail keeps executables linkable.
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
  $<$<NOT:$<TARGET_EXISTS:pictures_formats>>:${CMAKE_CURRENT_LIST_DIR}/SurfaceLoadersAbsent.cpp>
)
target_link_libraries(pictures_surface PUBLIC platform_ddraw platform_win $<TARGET_NAME_IF_EXISTS:pictures_formats>)
