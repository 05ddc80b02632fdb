# The built-in pictures drawn by tools/artgen: TQX resources 326 (About) and 339-344 (start-up
# buttons), the tool cursors 189-193, and the two picture files the game keeps in its install folder's gfx folder.
add_library(resources_art OBJECT)
quilfen_add_resource(resources_art TYPE TQX ID 326 FILE ${QUILFEN_ART_DIR}/tqx326.tqx DEPENDS artwork)
foreach(id 339 340 341 342 343 344)
  quilfen_add_resource(resources_art TYPE TQX ID ${id} FILE ${QUILFEN_ART_DIR}/tqx${id}.tqx DEPENDS artwork)
endforeach()
foreach(id 189 190 191 192 193)
  quilfen_add_resource(resources_art TYPE CURSOR ID ${id} FILE ${QUILFEN_ART_DIR}/cur${id}.cur DEPENDS artwork)
endforeach()
quilfen_add_resource(resources_art TYPE GFXFILE ID splash.tqx FILE ${QUILFEN_ART_DIR}/splash.tqx DEPENDS artwork)
quilfen_add_resource(resources_art TYPE GFXFILE ID tile.bmp FILE ${QUILFEN_ART_DIR}/tile.bmp DEPENDS artwork)
target_link_libraries(resources_art PUBLIC platform_win)
