# The application: start-up and shut-down, the idle loop, the main frame, the start-up screen,
# picture loading and puzzle building with their dialogs, and the document.
add_library(shell_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ShellGlobals.cpp
)
target_link_libraries(shell_app PUBLIC state platform_winui pictures_display pictures_formats pictures_surface)
