# The Debian package of what `cmake --install` puts under a prefix (SaylInstall.cmake), under
# /usr: `make package`, or `cpack --config CPackConfig.cmake -B <folder>` from the build folder.
# Its dependencies are the packages of the libraries the program and its private libraries link
# (dpkg-shlibdeps; the private ones are found in the package through the program's run path and
# add none), and those of the Qt plugins and QML modules it loads at run time, which no link
# names.
#
# The package installs the component "sayl" alone, which leaves out the record `make install`
# keeps for `make uninstall`; and an install of one component writes its own manifest
# (install_manifest_sayl.txt), so packaging never overwrites the install_manifest.txt of a
# `make install` from the same build folder.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sayl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Sayl maintainers <maintainers@sayl.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "On-device dictation for the Linux desktop")
# Lines within 80 columns, as Debian's tools show them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Hold a hot key, speak, release: the recording is transcribed on the machine\n\
by a speech model of your choice, cleaned up by your rules and pasted into the\n\
application you were typing in. Audio and text never leave the machine; models\n\
are downloaded from the model hub the first time they are chosen.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install runs with the package's prefix and the staging folder as DESTDIR, so what it writes
# names the prefix the package installs to.
set(CPACK_SET_DESTDIR ON)
set(CPACK_COMPONENTS_ALL sayl)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# No symbol tables in the installed program; the private libraries come stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6svg6, qt6-qpa-plugins, qml6-module-qtqml, qml6-module-qtqml-workerscript, \
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-window, \
qml6-module-qt5compat-graphicaleffects")

include(CPack)
