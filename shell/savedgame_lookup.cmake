# The saved puzzle reader finds a moved picture with the picture lookup.
target_link_libraries(shell_savedgame PUBLIC pictures_lookup)
