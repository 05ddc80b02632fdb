# The MCI stand-in: MIDI files through FluidSynth, audio CDs (and BIN/CUE images) through libcdio.
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(CDIO REQUIRED IMPORTED_TARGET libcdio)
pkg_check_modules(MCI_OPENAL REQUIRED IMPORTED_TARGET openal)

add_library(platform_mci STATIC
  ${CMAKE_CURRENT_LIST_DIR}/mci.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sequencer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdaudio.cpp
)
target_link_libraries(platform_mci PUBLIC platform_win platform_winui Threads::Threads
                      PRIVATE PkgConfig::FLUIDSYNTH PkgConfig::CDIO PkgConfig::MCI_OPENAL)
