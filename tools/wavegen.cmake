# The sound effects are synthesised at build time by wavegen; resources/sounds.cmake embeds them.
add_executable(wavegen ${CMAKE_CURRENT_LIST_DIR}/wavegen/wavegen.cpp)

set(_wavegen_ids 196 245 277 278 279 293 280 281 282 284 285 287 289
                 290 291 292 294 295 297 299 300 301 302 338 354)
set(_wavegen_dir ${CMAKE_BINARY_DIR}/generated/sounds)
set(_wavegen_outputs)
foreach(id ${_wavegen_ids})
  list(APPEND _wavegen_outputs ${_wavegen_dir}/wave_${id}.wav)
endforeach()
add_custom_command(
  OUTPUT ${_wavegen_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_wavegen_dir}
  COMMAND wavegen ${_wavegen_dir}
  DEPENDS wavegen
  COMMENT "Synthesising the sound effects"
  VERBATIM)
add_custom_target(wavegen_sounds DEPENDS ${_wavegen_outputs})

set_property(GLOBAL PROPERTY QUILFEN_SOUND_IDS ${_wavegen_ids})
set_property(GLOBAL PROPERTY QUILFEN_SOUND_DIR ${_wavegen_dir})
