# The registry: keys and values in a file under the profile folder.
add_library(platform_registry STATIC
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
)
target_link_libraries(platform_registry PUBLIC platform_win platform_ini)
