# SPDX-License-Identifier: MIT
# The Debian package: `cpack --preset release` (or qt6). It holds the plugin
# and its icons (the "plugin" install component), its copyright file and lintian's
# overrides for it (the "debian" component, left out of a plain
# `cmake --install`); tests, tools and the demo host stay out whatever they
# install. The Qt 6 build makes its own
# package, which replaces the Qt 5 one: both put libravlen.so in the same
# folder, and a host loads only the one built against its own Qt.

set(RAVLEN_PACKAGE_MAINTAINER "Ravlen developers <ravlen@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

if(RAVLEN_QT_MAJOR EQUAL 5)
    set(ravlen_package_name ravlen)
    set(ravlen_other_package ravlen-qt6)
else()
    set(ravlen_package_name ravlen-qt${RAVLEN_QT_MAJOR})
    set(ravlen_other_package ravlen)
endif()

set(CPACK_PACKAGE_NAME ${ravlen_package_name})
set(CPACK_PACKAGE_VENDOR "Ravlen developers")
set(CPACK_PACKAGE_CONTACT "${RAVLEN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Only these components, in one package.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};plugin;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")

# The licence's text as a DEP-5 paragraph: its permission notice from
# LICENSE, each line indented by one space and each empty line a " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ravlen_license_text)
string(FIND "${ravlen_license_text}" "Permission is hereby granted" ravlen_notice_start)
string(SUBSTRING "${ravlen_license_text}" ${ravlen_notice_start} -1 ravlen_license_text)
string(STRIP "${ravlen_license_text}" ravlen_license_text)
string(REPLACE "\n\n" "\n.\n" ravlen_license_text "${ravlen_license_text}")
string(REPLACE "\n" "\n " ravlen_license_text " ${ravlen_license_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright
    DESTINATION share/doc/${ravlen_package_name}
    COMPONENT debian
    EXCLUDE_FROM_ALL)

configure_file(${CMAKE_CURRENT_LIST_DIR}/lintian-overrides.in lintian-overrides @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lintian-overrides
    DESTINATION share/lintian/overrides
    RENAME ${ravlen_package_name}
    COMPONENT debian
    EXCLUDE_FROM_ALL)

set(CPACK_DEBIAN_PACKAGE_NAME ${ravlen_package_name})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RAVLEN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; CPack indents this text.
set(CPACK_PACKAGE_DESCRIPTION "Ravlen mirrors the messenger's tabbed conference window in the system tray:
one menu entry per group chat, marked while the conference has an alert; a
double click shows or hides the window, choosing an entry switches to its tab.

Built against Qt ${Qt${RAVLEN_QT_MAJOR}_VERSION}; the messenger must use Qt ${RAVLEN_QT_MAJOR} too.")
# Depends: computed by dpkg-shlibdeps from the libraries the plugin links,
# and the Qt build the plugin was built against: it uses Qt's private and
# QPA classes (the tray icon's platform part, menus, the native interface)
# as that Qt lays them out, which Debian's Qt names by a virtual package
# (libqt5core5a provides qtbase-abi-5-15-8, libqt6core6 qt6-base-abi (=
# 6.4.2)).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(RAVLEN_QT_MAJOR EQUAL 5)
    string(REPLACE "." "-" CPACK_DEBIAN_PACKAGE_DEPENDS "qtbase-abi-${Qt5_VERSION}")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-base-abi (= ${Qt6_VERSION})")
endif()
# The icons are found by name in the hicolor theme, which this package
# provides the index of, and whose file trigger (interest-noawait on
# /usr/share/icons/hicolor) updates GTK's icon cache when the icons come or
# go. Without it the plugin draws its icons itself.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hicolor-icon-theme)
set(CPACK_DEBIAN_PACKAGE_CONFLICTS ${ravlen_other_package})
set(CPACK_DEBIAN_PACKAGE_REPLACES ${ravlen_other_package})

include(CPack)
