# The Debian package kt540-config, built by CPack from what `cmake --install` places:
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-package && cpack --config build-package/CPackConfig.cmake
# (scripts/package.sh does this). Its dependencies are the shared libraries' packages, found by
# dpkg-shlibdeps, and the packages the programs open at run time.
include(GNUInstallDirs)

set(KT540_PACKAGE_NAME kt540-config)
set(KT540_PACKAGE_MAINTAINER "KT540 developer <dev@velmora.example>" CACHE STRING
    "Maintainer field of the Debian package")

# The package's documents: copyright and a changelog dated by SOURCE_DATE_EPOCH where it is set.
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${KT540_PACKAGE_NAME})
string(TIMESTAMP KT540_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
find_program(KT540_GZIP gzip)
if(KT540_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
    COMMAND ${KT540_GZIP} -9 -n -c changelog > changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian
    VERBATIM)
  add_custom_target(package-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${docdir})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KT540_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT ${KT540_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for the KT540 multi-master data buffer switch")
set(programs "\n - kt540-config, the desktop tool;")
if(TARGET kt540ctl)
  string(APPEND programs "\n - kt540ctl, a command-line tool for profiles and scripts;")
endif()
string(APPEND programs "\n - kt540-sim, a virtual switch, to try them without hardware.")
set(CPACK_PACKAGE_DESCRIPTION
"Sets up a KT540 multi-master data buffer switch over a serial line (Modbus
RTU): baud rate, stop bits, parity, byte length and data overflow time of each
of its six ports, and the switch's work mode and slave no-data overflow time.
${programs}
")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE http://www.velmora.example)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, so dpkg-shlibdeps cannot see them: the free Song face that the font rule
# names, and Qt's own Chinese texts for the standard dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n")

# The font rule's link in /etc points into /usr, so the package must be built for the prefix /usr.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
"if(NOT \"${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")
  message(FATAL_ERROR \"this build is configured for ${CMAKE_INSTALL_PREFIX}; a package needs \"
                      \"-DCMAKE_INSTALL_PREFIX=/usr (scripts/package.sh sets it)\")
endif()
")

include(CPack)
