# The Debian package of what Install.cmake installs, built by CPack (tools/package.sh).
# dpkg-shlibdeps computes the library dependencies; the fonts the window's faces fall
# back to are added by hand, since no library links them, and so is libsecret, which
# QtKeychain loads only when it runs, to reach the desktop keyring.
set(VEX_PACKAGE_MAINTAINER "VeXaLoNe developers <vexalone-devel@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexalone)
set(CPACK_PACKAGE_VENDOR "The VeXaLoNe developers")
set(CPACK_PACKAGE_CONTACT "${VEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps two chat accounts logged in to a chat server")
# Lines of at most 80 characters: CPack copies them into the control file as they are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "VeXaLoNe keeps two accounts logged in to a chat server at the same time,\n"
    "unattended. It logs each account in over the server's line-based chat\n"
    "protocol (TCP port 6112), joins the account's home channel, reconnects an\n"
    "account whose connection is down, and now and then posts an emote so that\n"
    "the server sees activity.\n"
    "\n"
    "One small window shows a timestamped, coloured pane per account and a box\n"
    "that sends a line through the first account; minimising hides it behind a\n"
    "notification-area icon. A systemd user unit runs it without a window.")
# Staged through DESTDIR, the install rules see the package's prefix (/usr) rather than the
# staging folder, and the systemd unit's ExecStart must name the former.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libsecret-1-0, libsystemd0 is loaded at run time, under a service manager only, so dpkg-shlibdeps cannot
# see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-comic-neue, fonts-liberation, libsecret-1-0, libsystemd0")

# The files' time stamps: the last commit's (PackageTime.cmake), the same in every build.
set(CPACK_VEX_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageTime.cmake")

# CPack would otherwise build every target, the tests too, before packaging; the package
# needs only the program (tools/package.sh builds it first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)
