# The piece model's operations bound into message dispatch.
add_library(net_dispatch_model STATIC ${CMAKE_CURRENT_LIST_DIR}/ModelPieceOperations.cpp)
target_link_libraries(net_dispatch_model PUBLIC net_dispatch model_ops)
