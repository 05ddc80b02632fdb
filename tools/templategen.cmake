# The edge-template generator; resources/templates.cmake runs it at build time.
add_executable(templategen ${CMAKE_CURRENT_LIST_DIR}/templategen/main.cpp)
