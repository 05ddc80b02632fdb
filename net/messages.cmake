# The game's network message records and their codecs.
add_library(net_messages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NetMessageType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackedPieceList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SenderChecks.cpp
)
target_link_libraries(net_messages PUBLIC net_players platform_win)
