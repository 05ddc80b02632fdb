# DirectDraw stand-in: the DirectDraw object, off-screen surfaces in memory, palettes, clippers.
add_library(platform_ddraw STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clipper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directdraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface.cpp
)
target_link_libraries(platform_ddraw PUBLIC platform_win Threads::Threads)
