# The movie picture's questions, folder picker and progress window in the game's windows.
add_library(shell_movie_ui STATIC ${CMAKE_CURRENT_LIST_DIR}/MovieUserInterface.cpp)
# The view and the progress window are the application's; start-up installs this interface.
target_link_libraries(shell_movie_ui PUBLIC pictures_movie platform_winui shell_app)
target_link_libraries(shell_app PUBLIC shell_movie_ui)
