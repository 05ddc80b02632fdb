# The native front end: the only place that includes Qt headers. Network carries the local socket that
# keeps one instance per user.
if(QUILFEN_GUI)
  find_package(Qt6 COMPONENTS Widgets Gui Core Network OPTIONAL_COMPONENTS DBus)
  if(Qt6Widgets_FOUND)
    add_library(platform_qt STATIC
      ${CMAKE_CURRENT_LIST_DIR}/frontend.cpp
      ${CMAKE_CURRENT_LIST_DIR}/qt_native_ui.cpp
      ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
      ${CMAKE_CURRENT_LIST_DIR}/screensaver.cpp
    )
    target_link_libraries(platform_qt PUBLIC platform_winui PRIVATE Qt6::Widgets Qt6::Gui Qt6::Core Qt6::Network)
    if(Qt6DBus_FOUND)
      target_link_libraries(platform_qt PRIVATE Qt6::DBus)
      target_compile_definitions(platform_qt PRIVATE QUILFEN_HAVE_QTDBUS=1)
    else()
      message(STATUS "Qt6 DBus not found: the screen saver stays as the desktop sets it")
      target_compile_definitions(platform_qt PRIVATE QUILFEN_HAVE_QTDBUS=0)
    endif()
  else()
    message(STATUS "Qt6 Widgets not found: platform_qt is not built")
  endif()
endif()
