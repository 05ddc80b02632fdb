# The piece model's drawing through byte masks with masked vector moves (used by PieceDraw where
# the processor has them).
target_sources(model PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PieceDrawWide.cpp)
