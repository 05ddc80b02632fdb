# picconv: any picture the game accepts (BMP, JPEG, TQX) written as PPM or PNG.
add_library(picconv_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/picconv/ImageWriters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picconv/PictureToRgb.cpp
)
target_link_libraries(picconv_lib PUBLIC pictures_formats)
add_executable(picconv ${CMAKE_CURRENT_LIST_DIR}/picconv/main.cpp)
target_link_libraries(picconv PRIVATE picconv_lib)
