# The window layer's demo: captioned child windows over a full-screen view, on the native screen.
if(TARGET platform_qt)
  find_package(Qt6 COMPONENTS Widgets Gui Core REQUIRED)
  add_library(windemo_scene STATIC ${CMAKE_CURRENT_LIST_DIR}/windemo/scene.cpp)
  target_link_libraries(windemo_scene PUBLIC platform_winui)
  add_executable(windemo ${CMAKE_CURRENT_LIST_DIR}/windemo/main.cpp)
  target_link_libraries(windemo PRIVATE windemo_scene platform_qt Qt6::Gui Qt6::Core)
endif()
