# `cmake --install BUILD --prefix PREFIX`: the program and its command-line
# tools in PREFIX/bin, the display fonts in PREFIX/share/quorvelstange/fonts
# (where the program looks when no res/ folder is beside it), a desktop entry
# for the menu, its icon in the hicolor theme and the udev rule for the
# adapter in PREFIX/share/quorvelstange.
include(GNUInstallDirs)

install(TARGETS quorvelstange qvsim qvdemo qvprint brtool brexpr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/res/DIGIRT__.TTF ${CMAKE_SOURCE_DIR}/res/digirtu.ttf
              ${CMAKE_SOURCE_DIR}/res/LICENSE-fonts.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvelstange/fonts)
install(FILES ${CMAKE_SOURCE_DIR}/res/quorvelstange.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The udev rule the program's message about the adapter's rights names.
install(FILES ${CMAKE_SOURCE_DIR}/scripts/70-quorvelstange-adapter.rules
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvelstange)
# The entry names the program and its icon by their full paths, so the menu
# starts it, with its icon, from a prefix that is on neither PATH nor
# XDG_DATA_DIRS; the prefix is the one given at install time, whatever it holds.
install(CODE "
  set(_bin \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(_bin \"${CMAKE_INSTALL_BINDIR}\")
  endif()
  set(_data \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_DATADIR}\")
    set(_data \"${CMAKE_INSTALL_DATADIR}\")
  endif()
  set(QV_INSTALLED_PROGRAM \"\${_bin}/quorvelstange\")
  set(QV_INSTALLED_ICON \"\${_data}/icons/hicolor/scalable/apps/quorvelstange.svg\")
  set(QV_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/res/quorvelstange.desktop.in\")
  set(QV_DESKTOP_OUT \"${CMAKE_BINARY_DIR}/install/quorvelstange.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/QvDesktopEntry.cmake\")
  file(INSTALL \"${CMAKE_BINARY_DIR}/install/quorvelstange.desktop\"
       DESTINATION \"\${_data}/applications\")
")
