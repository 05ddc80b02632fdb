# The tool dialogs (solve an area, colour match, find edges, find nearby), the About box, the
# web-link window and the calculator.
add_library(shell_tooldlgs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CSolveDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFindDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAboutDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWebLinkWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCalculatorDlg.cpp
)
target_link_libraries(shell_tooldlgs PUBLIC shell_app state platform_winui pictures_display pictures_surface
  audio_effects)

# The view commands that run the tool dialogs and hand their results to the requests.
add_library(shell_tooldlgs_commands STATIC ${CMAKE_CURRENT_LIST_DIR}/ToolDialogCommands.cpp)
target_link_libraries(shell_tooldlgs_commands PUBLIC shell_tooldlgs shell_input net_dispatch model model_surfaces)
