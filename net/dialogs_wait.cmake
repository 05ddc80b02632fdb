# The "Waiting to Start" dialog and the players window of a network game.
add_library(net_dialogs_wait STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CWaitStartDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CNetPlayersDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/NetPlayersCommon.cpp
)
target_link_libraries(net_dialogs_wait PUBLIC net_session_threads net_session net_dispatch net_delivery net_players
                      shell_view shell_input shell_app state model pictures_surface platform_ddraw_display
                      platform_dplay platform_winui)
