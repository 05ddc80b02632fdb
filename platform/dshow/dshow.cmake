# DirectShow stand-in: multimedia streaming of movie files over FFmpeg, sound through OpenAL.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
pkg_check_modules(DSHOW_OPENAL REQUIRED IMPORTED_TARGET openal)

add_library(platform_dshow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/audio_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/movie_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream.cpp
)
target_link_libraries(platform_dshow PUBLIC platform_ddraw Threads::Threads
  PRIVATE PkgConfig::FFMPEG PkgConfig::DSHOW_OPENAL)
