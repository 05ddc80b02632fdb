# Picture files: BMP and JPEG (the DDSurface loaders and saver), the quick probe, TQX pictures.
pkg_check_modules(FORMATS_LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
add_library(pictures_formats STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BmpCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BmpFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TQXImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TQXSurface.cpp
)
# pictures_surface links back to this library for the loaders it declares.
target_link_libraries(pictures_formats PUBLIC pictures_surface platform_win PRIVATE PkgConfig::FORMATS_LIBJPEG)
