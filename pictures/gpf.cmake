# GPF pictures: the codec, the container class, drawing into 8-bit bitmaps, the 8-bit BMP reader.
add_library(pictures_gpf STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GPFCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GPFDib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GPFImage.cpp
)
target_link_libraries(pictures_gpf PUBLIC pictures_formats platform_winui platform_win)
