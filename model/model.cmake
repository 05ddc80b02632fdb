# The piece model: pieces and lists, cut templates and the label map, cutting, masks, drawing and
# hit tests. It knows no window and no sound (ModelEnvironment stands between).
add_library(model STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ModelEnvironment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PieceModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PieceMask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PieceDraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CutTemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CutPuzzle.cpp
)
target_link_libraries(model PUBLIC platform_win)
