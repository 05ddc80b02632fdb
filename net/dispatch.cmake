# Message dispatch: the dispatcher and session messages, the piece requests to the host, applying
# piece operations and the piece-state table.
add_library(net_dispatch STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DispatchEnvironment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PieceStateTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ApplyOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PieceRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DispatchPieces.cpp
)
target_link_libraries(net_dispatch PUBLIC net_delivery net_messages net_players model state platform_dplay platform_win)
