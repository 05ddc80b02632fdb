# The game's binding of the handlers to the view, the model's operations, the requests to the
# host and the sound effects.
add_library(shell_input_binding STATIC ${CMAKE_CURRENT_LIST_DIR}/InputBinding.cpp)
target_link_libraries(shell_input_binding PUBLIC shell_input shell_view model_ops net_dispatch audio_effects)
