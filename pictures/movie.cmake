# Movie pictures: buffering from removable media, opening and playing the stream, frames into surfaces.
add_library(pictures_movie STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MoviePicture.cpp
)
target_link_libraries(pictures_movie PUBLIC pictures_surface platform_dshow)
