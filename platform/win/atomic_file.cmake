# Replacing a file whole: every file the program writes goes through it.
add_library(platform_atomic_file STATIC
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
)
# Every library that links the base layer may write files; platform_win is made by a fragment
# that comes later in this folder, so the link is made once the folder is done.
cmake_language(DEFER CALL target_link_libraries platform_win PUBLIC platform_atomic_file)
