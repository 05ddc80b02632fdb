# The session layer: the interface, its system messages, the DirectPlay object's shared parts
# (GUIDs, codecs, factory), the in-process fakes and the default provider.
add_library(platform_dplay STATIC
  ${CMAKE_CURRENT_LIST_DIR}/system_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_directplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/default_provider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datagram_faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_directplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lobby.cpp
)
target_link_libraries(platform_dplay PUBLIC platform_win Threads::Threads)
