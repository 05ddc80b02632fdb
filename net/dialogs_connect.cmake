# The dialogs of choosing a connection, creating and joining a session, the host-address prompt,
# and the score, player-name, proxy and server dialogs.
add_library(net_dialogs_connect STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CConnectionDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CAllowedFunctionsDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CCreateNetGameDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CJoinNetGameDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CScoreListDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CPlayerNameDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CProxyDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CChooseServerDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CAddressPromptDlg.cpp
)
target_link_libraries(net_dialogs_connect PUBLIC net_session net_players state platform_winui platform_dplay)
