# The input handlers shared by the piece windows: picking up, dragging and dropping pieces,
# selections and rubber bands with the tools, keys, double clicks and the context menu.
add_library(shell_input STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PieceWindowInput.cpp
)
target_link_libraries(shell_input PUBLIC state platform_winui)
