# The Debian package (cpack -G DEB in the build folder, or scripts/package.sh): the program, Launcher, the
# engine library with its stand-ins, the sound and mixer libraries and the sounds under /usr/lib/quorvane, the
# command /usr/bin/quorvane, the desktop entry (the handler of tel: and sip: links) with the icon at the hicolor
# sizes, and the deployment settings' template under /etc/xdg/Quorvane, kept as a configuration file. The
# dependencies come from the libraries the programs link (dpkg-shlibdeps), besides the few loaded by name.
set(package_dir lib/quorvane)
install(TARGETS quorvane Launcher RUNTIME DESTINATION ${package_dir})
install(TARGETS quorvane-engine quorvane-sounds quorvane-mixer LIBRARY DESTINATION ${package_dir})
install(TARGETS ${QUORVANE_STAND_IN_TARGETS} LIBRARY DESTINATION ${package_dir}/engine-stand-ins)
install(FILES ${QUORVANE_SOUND_FILES} DESTINATION ${package_dir}/wav)
install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${package_dir}/quorvane \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quorvane\" SYMBOLIC)")

set(PROGRAM_DIR /usr/bin)
configure_file(${PROJECT_SOURCE_DIR}/deploy/quorvane.desktop ${PROJECT_BINARY_DIR}/package/quorvane.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/quorvane.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icon.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME quorvane.svg)
foreach(size ${QUORVANE_ICON_SIZES})
    install(FILES ${QUORVANE_ICON_DIR}/${size}x${size}/apps/quorvane.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
# The deployment settings are the operator's template: no key or certificate authority of the build (those serve
# the demo and the tests only); the API is checked against the system's certificate store.
install(FILES ${PROJECT_SOURCE_DIR}/deploy/package/Quorvane.conf DESTINATION /etc/xdg/Quorvane)
file(WRITE ${PROJECT_BINARY_DIR}/package/conffiles "/etc/xdg/Quorvane/Quorvane.conf\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvane developers <developers@quorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Softphone for a prepaid international calling service")
set(CPACK_PACKAGE_DESCRIPTION "Logs in to the service with an account and PIN, places and receives calls through \
the service's encryption servers, shows the balance and the cost of each call, recharges, lists the call \
history, sends SMS and tunes the sound devices.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the program loads by name are packed beside it; the desktop's own pieces are loaded by Qt.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tzdata, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, pulseaudio | pipewire-pulse")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/conffiles)
include(CPack)
