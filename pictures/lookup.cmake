# Picture lookup: path names, picture libraries and their registry list, finding a picture again by
# name and size.
add_library(pictures_lookup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PathName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageLibraries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureLookup.cpp
)
target_link_libraries(pictures_lookup PUBLIC pictures_formats platform_registry state)
