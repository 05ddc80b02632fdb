# The four sorting boxes: floating child windows of the view that hold pieces aside, each a piece
# window with its own zoom and scroll bars.
add_library(shell_boxes STATIC ${CMAKE_CURRENT_LIST_DIR}/CSortingBoxWnd.cpp)
target_link_libraries(shell_boxes PUBLIC shell_view shell_input shell_input_binding shell_app state model
                      model_surfaces pictures_display pictures_surface platform_winui)
