# `cmake --install BUILD --prefix PREFIX`: the program and its command-line
# tools in PREFIX/bin, the display fonts in PREFIX/share/quorvelstange/fonts
# (where the program looks when no res/ folder is beside it), a desktop entry
# for the menu and its icon in the hicolor theme.
include(GNUInstallDirs)

install(TARGETS quorvelstange qvsim qvdemo qvprint brtool brexpr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/res/DIGIRT__.TTF ${CMAKE_SOURCE_DIR}/res/digirtu.ttf
              ${CMAKE_SOURCE_DIR}/res/LICENSE-fonts.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvelstange/fonts)
install(FILES ${CMAKE_SOURCE_DIR}/res/quorvelstange.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The entry names the program by its full path, so the menu starts it from a
# prefix that is not on PATH; the prefix is the one given at install time.
install(CODE "
  set(_bin \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(_bin \"${CMAKE_INSTALL_BINDIR}\")
  endif()
  set(QV_INSTALLED_PROGRAM \"\${_bin}/quorvelstange\")
  configure_file(\"${CMAKE_SOURCE_DIR}/res/quorvelstange.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/install/quorvelstange.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install/quorvelstange.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")
