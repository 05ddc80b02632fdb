# The built-in songs are composed at build time by midigen; resources/songs.cmake embeds them.
add_executable(midigen ${CMAKE_CURRENT_LIST_DIR}/midigen/midigen.cpp)

set(_midigen_ids 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65 66 67 68 69)
set(_midigen_dir ${CMAKE_BINARY_DIR}/generated/songs)
set(_midigen_outputs)
foreach(id ${_midigen_ids})
  list(APPEND _midigen_outputs ${_midigen_dir}/song_${id}.mid)
endforeach()
add_custom_command(
  OUTPUT ${_midigen_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_midigen_dir}
  COMMAND midigen ${_midigen_dir}
  DEPENDS midigen
  COMMENT "Composing the built-in songs"
  VERBATIM)
add_custom_target(midigen_songs DEPENDS ${_midigen_outputs})

set_property(GLOBAL PROPERTY QUILFEN_SONG_IDS ${_midigen_ids})
set_property(GLOBAL PROPERTY QUILFEN_SONG_DIR ${_midigen_dir})
