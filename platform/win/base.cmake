add_library(platform_win STATIC
  ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tick.cpp
  ${CMAKE_CURRENT_LIST_DIR}/named_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crt_rand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cursor_resource.cpp
)
target_link_libraries(platform_win PUBLIC Threads::Threads)
