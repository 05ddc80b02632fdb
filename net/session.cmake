# The DirectPlay object and the session globals shared by the connection, join, waiting,
# transfer and start-of-game code.
add_library(net_session STATIC
  ${CMAKE_CURRENT_LIST_DIR}/session/NetSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session/SessionWindows.cpp
)
target_link_libraries(net_session PUBLIC net_delivery net_players platform_dplay platform_win)
