# The Debian package: `cpack -G DEB` in the build folder writes
# vyrnos_<version>-<release>_<arch>.deb from the install rules (prefix /usr);
# scripts/package builds it with Debian's hardening flags.

# Its documents, installed by `cmake --install` too: the copyright, the
# Debian change log and the manual pages, compressed as Debian ships them.
set(VYRNOS_PACKAGE_RELEASE 1)
set(VYRNOS_DEB_VERSION ${PROJECT_VERSION}-${VYRNOS_PACKAGE_RELEASE})
set(VYRNOS_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${VYRNOS_DOC_DIR}/changelog.Debian @ONLY)
set(VYRNOS_DOC_FILES)
foreach(src ${VYRNOS_DOC_DIR}/changelog.Debian ${CMAKE_CURRENT_LIST_DIR}/man/Vyrnos.1
            ${CMAKE_CURRENT_LIST_DIR}/man/fleetflash.1)
  get_filename_component(name ${src} NAME)
  if(name MATCHES "\\.1$")
    configure_file(${src} ${VYRNOS_DOC_DIR}/${name} @ONLY)
  endif()
  # -n: no name or time stamp in the header, so the package is reproducible.
  add_custom_command(OUTPUT ${VYRNOS_DOC_DIR}/${name}.gz
    COMMAND gzip -9n -c ${VYRNOS_DOC_DIR}/${name} > ${VYRNOS_DOC_DIR}/${name}.gz
    DEPENDS ${VYRNOS_DOC_DIR}/${name})
  list(APPEND VYRNOS_DOC_FILES ${VYRNOS_DOC_DIR}/${name}.gz)
endforeach()
add_custom_target(vyrnos_docs ALL DEPENDS ${VYRNOS_DOC_FILES})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${VYRNOS_DOC_DIR}/changelog.Debian.gz
        DESTINATION share/doc/vyrnos)
install(FILES ${VYRNOS_DOC_DIR}/Vyrnos.1.gz ${VYRNOS_DOC_DIR}/fleetflash.1.gz DESTINATION share/man/man1)
# What lintian reports that is not a fault, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides DESTINATION share/lintian/overrides RENAME vyrnos)

set(CPACK_PACKAGE_NAME vyrnos)
set(CPACK_PACKAGE_VENDOR "Corvanthe")
set(CPACK_PACKAGE_CONTACT "Vyrnos developers <vyrnos@corvanthe.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Set up and update conference-room USB devices")
set(CPACK_PACKAGE_DESCRIPTION "Vyrnos finds the maker's USB cameras, speakerphones, microphones,
hubs and HDMI capture units plugged into the computer, opens a settings
page per model and upgrades their firmware. Also holds the fleetflash
console program.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VYRNOS_PACKAGE_RELEASE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvanthe.invalid/vyrnos")
# Shared-library dependencies by Debian's package names (dpkg-shlibdeps);
# the program's own libraries are found through its run path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the QML modules the pages import, Qt's
# image plug-ins for the pictures the picture picker offers (WebP), the
# text font, and curl, which sends crash reports.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml-module-qtquick2, qml-module-qtquick-window2, qml-module-qtquick-controls2, qml-module-qtquick-layouts, qml-module-qtqml-models2, qml-module-qt-labs-platform, qml-module-qtgraphicaleffects, qml-module-qtmultimedia, qt5-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, curl, udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
