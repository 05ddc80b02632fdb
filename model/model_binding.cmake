# The game's binding of the piece model's environment to the shared records and player slots.
add_library(model_binding STATIC ${CMAKE_CURRENT_LIST_DIR}/ModelBinding.cpp)
target_link_libraries(model_binding PUBLIC model state net_players)
