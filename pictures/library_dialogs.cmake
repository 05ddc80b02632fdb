# The picture-library dialogs and the open-picture dialog with its preview.
add_library(pictures_library_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/LibraryDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/OpenImageDialog.cpp
)
target_link_libraries(pictures_library_dialogs PUBLIC pictures_lookup pictures_surface pictures_formats
                      platform_winui platform_registry platform_preview_dialog)
