# The receive threads and the session's system messages, chat and the player lists of the
# network windows, and the message trace log.
add_library(net_session_threads STATIC
  ${CMAKE_CURRENT_LIST_DIR}/session/ReceiveThreads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session/ChatAndPlayers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session/TraceLog.cpp
)
target_link_libraries(net_session_threads PUBLIC net_session net_dispatch net_delivery net_messages net_players
                      state platform_dplay platform_win Threads::Threads)
