# Installation for a Linux desktop and the Debian package.
#
#   lib/kelvo-network-monitor/kelvo-network-monitor   the program
#   lib/kelvo-network-monitor/assets/                 its images, found beside it
#   bin/kelvo-network-monitor                         link to the program
#   share/applications/                               menu entry
#   share/icons/hicolor/scalable/apps/                icon for the menu entry
#   share/kelvo-network-monitor/                      autostart entry, to copy on demand

include(GNUInstallDirs)
set(KELVO_INSTALL_LIBDIR "lib/kelvo-network-monitor")

install(TARGETS kelvo-network-monitor RUNTIME DESTINATION ${KELVO_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${KELVO_INSTALL_LIBDIR}/assets
        FILES_MATCHING PATTERN "*.svg")

set(KELVO_BIN_LINK ${CMAKE_BINARY_DIR}/install-link/kelvo-network-monitor)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-link)
file(CREATE_LINK ../${KELVO_INSTALL_LIBDIR}/kelvo-network-monitor ${KELVO_BIN_LINK} SYMBOLIC)
install(FILES ${KELVO_BIN_LINK} DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/kelvo-network-monitor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/kelvo-site-icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME kelvo-network-monitor.svg)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/kelvo-network-monitor-autostart.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvo-network-monitor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo-network-monitor)
set(CPACK_PACKAGE_VENDOR Kelvo)
set(CPACK_PACKAGE_CONTACT "Kelvo developers <dev@kelvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop network usage monitor")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The SVG images need Qt's SVG image plugin (libqt6svg6) at run time, a
# desktop needs the platform plugins (qt6-qpa-plugins), and the usage history
# Qt Sql with its SQLite driver (libqt6sql6-sqlite).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libqt6sql6 (>= 6.4), libqt6sql6-sqlite (>= 6.4), libqt6svg6 (>= 6.4), qt6-qpa-plugins (>= 6.4), libc6, libstdc++6")
include(CPack)
