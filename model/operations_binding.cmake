# The game's binding of the piece operations' environment to the holders, sound and puzzle state.
add_library(model_ops_binding STATIC ${CMAKE_CURRENT_LIST_DIR}/OperationsBinding.cpp)
target_link_libraries(model_ops_binding PUBLIC model_ops model_binding state net_players audio_effects)
