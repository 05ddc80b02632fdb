# Initialisation files: the .ini stand-in under the profile folder.
add_library(platform_ini STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ini_file.cpp
)
target_link_libraries(platform_ini PUBLIC platform_win)
