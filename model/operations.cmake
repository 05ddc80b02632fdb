# Piece operations: fitting, joining, moving and turning; solving, arranging and finding; the
# saved piece section; the undo ring; puzzle completion. Windows, sound and holders are reached
# through OperationsEnvironment.
add_library(model_ops STATIC
  ${CMAKE_CURRENT_LIST_DIR}/OperationsEnvironment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JoinPieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SolveArrange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FindPieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SavedPieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UndoHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PuzzleCompletion.cpp
)
target_link_libraries(model_ops PUBLIC model state)
