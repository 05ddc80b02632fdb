# The 25 WAVE effects, made by tools/wavegen at build time.
get_property(_sound_ids GLOBAL PROPERTY QUILFEN_SOUND_IDS)
get_property(_sound_dir GLOBAL PROPERTY QUILFEN_SOUND_DIR)
add_library(resources_sounds OBJECT)
foreach(id ${_sound_ids})
  quilfen_add_resource(resources_sounds TYPE WAVE ID ${id} FILE ${_sound_dir}/wave_${id}.wav
                       DEPENDS wavegen_sounds)
endforeach()
target_link_libraries(resources_sounds PUBLIC platform_win)
