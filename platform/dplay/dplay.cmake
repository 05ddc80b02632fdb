# The session layer: the interface, its system messages and the in-process fake provider.
add_library(platform_dplay STATIC
  ${CMAKE_CURRENT_LIST_DIR}/system_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_session.cpp
)
target_link_libraries(platform_dplay PUBLIC platform_win)
