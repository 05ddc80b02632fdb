add_library(shell_piececount STATIC ${CMAKE_CURRENT_LIST_DIR}/PieceCountGrid.cpp)
