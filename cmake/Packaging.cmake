# Installation layout and the Debian package (cpack -G DEB).
#   /usr/lib/tarvic-station        the programs of dist/programs that were built
#   /usr/share/tarvic-station      what every program directory gets: config/, help, skins,
#                                  prepare-program-dir.sh
#   /usr/bin/tarvic-station        the launcher: prepares ~/.local/share/tarvic-station, starts there
#   /usr/lib/systemd/system        tarvic-collect.service (its program directory: /var/lib/tarvic-collect)
include(GNUInstallDirs)

set(TARVIC_PROGRAM_INSTALL_DIR lib/tarvic-station)
set(TARVIC_SHARE_INSTALL_DIR share/tarvic-station)

file(STRINGS ${PROJECT_SOURCE_DIR}/dist/programs delivered_programs REGEX "^[^#]")
foreach(program ${delivered_programs})
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${TARVIC_PROGRAM_INSTALL_DIR})
    endif()
endforeach()
# The update program lives in the folder the main window starts it from.
if(TARGET AutoUpdate)
    install(TARGETS AutoUpdate RUNTIME DESTINATION ${TARVIC_PROGRAM_INSTALL_DIR}/AutoSoftUpdate)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/dist/programs ${PROJECT_SOURCE_DIR}/dist/prepare-program-dir.sh
        DESTINATION ${TARVIC_SHARE_INSTALL_DIR})
foreach(folder config help skin)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/dist/${folder})
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/${folder} DESTINATION ${TARVIC_SHARE_INSTALL_DIR})
    endif()
endforeach()

set(package_dir ${PROJECT_SOURCE_DIR}/dist/package)
install(PROGRAMS ${package_dir}/tarvic-station DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${package_dir}/tarvic-station.desktop ${package_dir}/tarvic-vorncontrol.desktop
        DESTINATION share/applications)
install(FILES ${package_dir}/icons/tarvic-station.svg ${package_dir}/icons/tarvic-vorncontrol.svg
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${package_dir}/tarvic-collect.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${package_dir}/copyright DESTINATION share/doc/tarvic-station)
# The README's links lead into docs/ and into the help (dist/help/, its picture among them): the
# installed help is reached there through a link, as the source tree has it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION share/doc/tarvic-station)
file(CREATE_LINK ../../../tarvic-station/help ${CMAKE_CURRENT_BINARY_DIR}/doc-help-link SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc-help-link DESTINATION share/doc/tarvic-station/dist RENAME help)
# The mail push: an example timer that runs `SendMail --once` in the collector's program directory.
install(FILES ${package_dir}/tarvic-sendmail.service ${package_dir}/tarvic-sendmail.timer
        DESTINATION share/doc/tarvic-station/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvic-station)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarvic station maintainers <station@tarvic.example>")
# A native Debian package carries its changelog, compressed the way dpkg's tools do (gzip -9n);
# the date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP TARVIC_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${package_dir}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz RESULT_VARIABLE changelog_gzip)
if(NOT changelog_gzip EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the package changelog")
endif()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION share/doc/tarvic-station)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Monitoring station for news and government-affairs web pages")
set(CPACK_PACKAGE_DESCRIPTION "Collects the article links of monitored web pages into a SQL database \
and lets an operator browse, search, read and export them. Contains the desktop program, the \
watchdog console and the headless collector with its systemd service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Qt loads its SQL drivers and platform plugins at run time, and OpenCC its dictionaries: no linker
# records them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "adduser, libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, libopencc-data, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-odbc, xdg-utils")
# The online update installs through the system's authorisation prompt where there is one; without
# it the update window gives the command to run in a terminal.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkexec")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${package_dir}/postinst ${package_dir}/prerm ${package_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
