# The file dialog with a preview pane (headless by default; the front end installs the toolkit's).
add_library(platform_preview_dialog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/preview_file_dialog.cpp
)
target_link_libraries(platform_preview_dialog PUBLIC platform_winui)
