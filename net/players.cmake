# Player slots, published player data, piece holders and the lock wrappers of the network code.
add_library(net_players STATIC
  ${CMAKE_CURRENT_LIST_DIR}/players/PlayerData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/players/PlayerSlots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/players/PieceHolders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/players/NetLocks.cpp
)
target_link_libraries(net_players PUBLIC platform_win)
