# The picture transfer to joining players and the synchronisation of late joiners, with their
# "Downloading Image" and "Synchronizing Piece Positions" dialogs.
add_library(net_transfer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/session/PictureTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session/SyncPieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CDownloadImageDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/CSyncDlg.cpp
)
target_link_libraries(net_transfer PUBLIC net_session net_dispatch state platform_winui platform_dplay platform_win)
