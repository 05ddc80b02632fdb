# The 20 built-in "MIDI" songs, composed by tools/midigen at build time.
get_property(_song_ids GLOBAL PROPERTY QUILFEN_SONG_IDS)
get_property(_song_dir GLOBAL PROPERTY QUILFEN_SONG_DIR)
add_library(resources_songs OBJECT)
foreach(id ${_song_ids})
  quilfen_add_resource(resources_songs TYPE MIDI ID ${id} FILE ${_song_dir}/song_${id}.mid
                       DEPENDS midigen_songs)
endforeach()
target_link_libraries(resources_songs PUBLIC platform_win)
