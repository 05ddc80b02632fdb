# artgen draws the built-in pictures (start-up screen and its buttons, the About picture, the table
# tile, the tool cursors) at build time, in the standard palette.
find_package(Freetype REQUIRED)
set(QUILFEN_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder with the DejaVu fonts the artwork uses")
if(NOT EXISTS ${QUILFEN_FONT_DIR}/DejaVuSans-Bold.ttf)
  message(FATAL_ERROR "The artwork needs the DejaVu fonts in ${QUILFEN_FONT_DIR} (Debian: fonts-dejavu-core)")
endif()
add_executable(artgen
  ${CMAKE_CURRENT_LIST_DIR}/artgen/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artgen/Canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artgen/Artwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artgen/Quantize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artgen/TqxWriter.cpp)
target_link_libraries(artgen PRIVATE pictures_formats pictures_surface Freetype::Freetype)

set(QUILFEN_ART_DIR ${CMAKE_BINARY_DIR}/art CACHE INTERNAL "Where artgen writes the built-in pictures")
set(QUILFEN_ART_FILES
  ${QUILFEN_ART_DIR}/splash.tqx ${QUILFEN_ART_DIR}/tile.bmp ${QUILFEN_ART_DIR}/tqx326.tqx
  ${QUILFEN_ART_DIR}/tqx339.tqx ${QUILFEN_ART_DIR}/tqx340.tqx ${QUILFEN_ART_DIR}/tqx341.tqx
  ${QUILFEN_ART_DIR}/tqx342.tqx ${QUILFEN_ART_DIR}/tqx343.tqx ${QUILFEN_ART_DIR}/tqx344.tqx
  ${QUILFEN_ART_DIR}/cur189.cur ${QUILFEN_ART_DIR}/cur190.cur ${QUILFEN_ART_DIR}/cur191.cur
  ${QUILFEN_ART_DIR}/cur192.cur ${QUILFEN_ART_DIR}/cur193.cur)
add_custom_command(
  OUTPUT ${QUILFEN_ART_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILFEN_ART_DIR}
  COMMAND $<TARGET_FILE:artgen> ${QUILFEN_FONT_DIR} --out ${QUILFEN_ART_DIR}
  DEPENDS artgen
  COMMENT "Drawing the built-in pictures")
add_custom_target(artwork DEPENDS ${QUILFEN_ART_FILES})
