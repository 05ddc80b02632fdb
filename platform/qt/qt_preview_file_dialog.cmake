# The toolkit's file dialog with a preview pane, part of the front end.
if(TARGET platform_qt)
  target_sources(platform_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qt_preview_file_dialog.cpp)
  target_link_libraries(platform_qt PUBLIC platform_preview_dialog)
endif()
