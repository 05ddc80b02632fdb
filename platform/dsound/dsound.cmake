pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)

add_library(platform_dsound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dsound.cpp
)
target_link_libraries(platform_dsound PUBLIC platform_win Threads::Threads PRIVATE PkgConfig::OPENAL)
