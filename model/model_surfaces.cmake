# The piece model's drawing, hit tests and edge pixels over DDSurfaces.
add_library(model_surfaces STATIC ${CMAKE_CURRENT_LIST_DIR}/SurfaceDraw.cpp)
target_link_libraries(model_surfaces PUBLIC model pictures_surface)
