# What `cmake --install` puts under the prefix: the program, its desktop entry and icons,
# the AppStream metadata, the manual page, the systemd user units, and the documentation
# that a Debian package carries. Paths follow GNUInstallDirs, so prefix /usr gives the
# Debian layout. Included from the top-level CMakeLists.txt after the vexalone target and
# the window's module.
include(GNUInstallDirs)

set(VEX_APP_ID io.github.vexalone.VeXaLoNe)
set(VEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vexalone)
# systemd searches <prefix>/lib/systemd/user for /usr and /usr/local, whatever the
# architecture's library folder is.
set(VEX_SYSTEMD_USER_UNIT_DIR lib/systemd/user CACHE STRING
    "Folder of the systemd user unit, relative to the installation prefix")

set(vexPackagingDir ${CMAKE_CURRENT_LIST_DIR})
set(vexGeneratedDir ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS vexalone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window's and the keyring's modules, private to the program, in a folder of the
# library folder that the executable finds from its own (bin/../lib/<multiarch>/vexalone
# for prefix /usr). Not executable: nothing runs them but the program's dlopen.
install(TARGETS vexalone-window vexalone-keyring LIBRARY DESTINATION ${VEX_WINDOW_MODULE_INSTALL_DIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${vexPackagingDir}/${VEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${vexPackagingDir}/${VEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${size}x${size}/vexalone.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The Debian copyright file carries LICENSE's permission text as its MIT paragraph:
# each line indented by one space, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE vexLicense)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" vexCopyrightLine "${vexLicense}")
set(VEX_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]+\n\n" "" VEX_LICENSE_TEXT "${vexLicense}")
string(STRIP "${VEX_LICENSE_TEXT}" VEX_LICENSE_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" VEX_LICENSE_TEXT "${VEX_LICENSE_TEXT}")
string(REPLACE "\n" "\n " VEX_LICENSE_TEXT " ${VEX_LICENSE_TEXT}")
configure_file(${vexPackagingDir}/copyright.in ${vexGeneratedDir}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# Compressed with gzip -9n: no file name and no time stamp in the header, so that two
# builds of the package hold the same bytes.
configure_file(${vexPackagingDir}/vexalone.1.in ${vexGeneratedDir}/vexalone.1 @ONLY)
configure_file(${vexPackagingDir}/changelog ${vexGeneratedDir}/changelog COPYONLY)
set(vexCompressed)
foreach(file vexalone.1 changelog)
    add_custom_command(OUTPUT ${vexGeneratedDir}/${file}.gz
        COMMAND gzip -9n --keep --force ${file}
        DEPENDS ${vexGeneratedDir}/${file}
        WORKING_DIRECTORY ${vexGeneratedDir}
        VERBATIM)
    list(APPEND vexCompressed ${vexGeneratedDir}/${file}.gz)
endforeach()
# Built with the program, so that building only `vexalone` is enough to install.
add_custom_target(vexdocs DEPENDS ${vexCompressed})
add_dependencies(vexalone vexdocs)

install(FILES ${vexGeneratedDir}/vexalone.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/Config.ini.example ${vexPackagingDir}/credentials.conf.example
    ${vexGeneratedDir}/copyright
    ${vexGeneratedDir}/changelog.gz DESTINATION ${VEX_DOC_DIR})

# The units name the executable by its full path, which is known only once the prefix is
# (`cmake --install --prefix`, CPack's /usr): they are written at install time. vexalone@
# is the template unit: one copy per configuration file.
foreach(unit vexalone.service vexalone@.service)
    install(CODE "
        set(VEX_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        configure_file(\"${vexPackagingDir}/${unit}.in\" \"${vexGeneratedDir}/${unit}\" @ONLY)
    ")
    install(FILES ${vexGeneratedDir}/${unit} DESTINATION ${VEX_SYSTEMD_USER_UNIT_DIR})
endforeach()
