# The input handlers shared by the piece windows: picking up, dragging and dropping pieces,
# selections and rubber bands with the tools, keys, double clicks and the context menu. The parts
# they drive are reached through InputEnvironment.
add_library(shell_input STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PieceWindowInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContextMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyInput.cpp
)
target_link_libraries(shell_input PUBLIC shell_app model state platform_winui)

