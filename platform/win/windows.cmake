# The window layer: windows composed on one screen, messages, input, painting, decorations, menus,
# dialog templates and the native-UI interface (headless by default).
add_library(platform_winui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/region.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/native_ui.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tooltip.cpp
)
target_link_libraries(platform_winui PUBLIC platform_win Threads::Threads)
