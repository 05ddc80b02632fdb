# lobbylaunch: starts the game with lobby connection settings (create or join a session).
add_executable(lobbylaunch ${CMAKE_CURRENT_LIST_DIR}/lobbylaunch/main.cpp)
target_link_libraries(lobbylaunch PRIVATE platform_dplay)
