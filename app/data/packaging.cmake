# The Debian package: `cpack -G DEB` in the build folder writes
# vyrnos_<version>_<arch>.deb from the install rules (prefix /usr).
set(CPACK_PACKAGE_NAME vyrnos)
set(CPACK_PACKAGE_VENDOR "Corvanthe")
set(CPACK_PACKAGE_CONTACT "Vyrnos developers <vyrnos@corvanthe.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Set up and update conference-room USB devices")
set(CPACK_PACKAGE_DESCRIPTION "Vyrnos finds the maker's USB cameras, speakerphones, microphones,
hubs and HDMI capture units plugged into the computer, opens a settings page per
model and upgrades their firmware. Also holds the fleetflash console program.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvanthe.invalid/vyrnos")
# Shared-library dependencies by Debian's package names (dpkg-shlibdeps);
# the program's own libraries are found through its run path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the QML modules the pages import, the
# text font, and curl, which sends crash reports.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml-module-qtquick2, qml-module-qtquick-window2, qml-module-qtquick-controls2, qml-module-qtquick-layouts, qml-module-qtqml-models2, qml-module-qt-labs-platform, qml-module-qtgraphicaleffects, qml-module-qtmultimedia")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, curl, udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
