# The application: start-up and shut-down, the idle loop, the main frame, the start-up screen,
# picture loading and puzzle building with their dialogs, and the document.
add_library(shell_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ShellGlobals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMainFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CStartupDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PuzzleBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQuilfenDoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IdleLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQuilfenApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameBindings.cpp
)
target_link_libraries(shell_app PUBLIC
  state shell_piececount net_session net_session_threads net_transfer platform_winui platform_ddraw_display pictures_display pictures_formats
  pictures_surface pictures_movie model model_ops model_binding model_ops_binding audio_effects audio_music net_delivery net_dispatch shell_savedgame)

# The game's executable.
if(TARGET platform_qt)
  add_executable(quilvesk ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(quilvesk PRIVATE shell_app shell_view shell_view_commands shell_input shell_input_binding shell_mapwins shell_boxes shell_palette shell_ops_windows
    shell_netgame shell_netgame_parts net_dispatch_model platform_qt resources_sounds resources_templates resources_art resources_songs
    resources_help)
endif()
