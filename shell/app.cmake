# The application: start-up and shut-down, the idle loop, the main frame, the start-up screen,
# picture loading and puzzle building with their dialogs, and the document.
add_library(shell_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ShellGlobals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMainFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CStartupDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PuzzleBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQuilfenDoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IdleLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CQuilfenApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameBindings.cpp
)
target_link_libraries(shell_app PUBLIC
  state shell_piececount platform_winui platform_ddraw_display pictures_display pictures_formats
  pictures_surface pictures_movie model model_ops model_binding model_ops_binding audio_effects audio_music net_delivery net_dispatch)

# The game's executable. The view joins the program once its library exists; that is known only
# after every fragment of this folder has been read.
if(TARGET platform_qt)
  add_executable(quilvesk ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(quilvesk PRIVATE shell_app platform_qt
    resources_sounds resources_templates resources_art resources_songs)
  function(quilvesk_link_view)
    if(TARGET shell_view AND TARGET shell_input AND TARGET shell_input_binding)
      target_link_libraries(quilvesk PRIVATE shell_view shell_input shell_input_binding)
      target_compile_definitions(quilvesk PRIVATE QUILVESK_HAVE_VIEW=1)
    else()
      target_compile_definitions(quilvesk PRIVATE QUILVESK_HAVE_VIEW=0)
    endif()
    if(TARGET net_dispatch_model)
      target_link_libraries(quilvesk PRIVATE net_dispatch_model)
      target_compile_definitions(quilvesk PRIVATE QUILVESK_HAVE_MODEL_OPS=1)
    else()
      target_compile_definitions(quilvesk PRIVATE QUILVESK_HAVE_MODEL_OPS=0)
    endif()
  endfunction()
  cmake_language(DEFER CALL quilvesk_link_view)
endif()
