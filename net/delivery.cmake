# Delivery of the game's messages: queues, guaranteed delivery, waiting for answers, loopback.
add_library(net_delivery STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MessageQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReceiveWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AwaitedMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetDelivery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlotTableDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionPlayerDataPublisher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeliveryFunctions.cpp
)
target_link_libraries(net_delivery PUBLIC net_messages net_players platform_dplay platform_win)
