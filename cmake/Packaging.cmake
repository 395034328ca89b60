# What `cmake --install` puts beside the two programs (manual pages, shell
# completion, AppStream metainfo, licences), and the Debian package that
# `cpack -G DEB` builds from it. tools/check-install.sh checks both.
include(GNUInstallDirs)

# Manual pages, compressed as Debian ships them. kestrova-cli's page is made
# from the tool's own help texts, so it names every command and option.
set(KESTROVA_MAN_DIR ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${KESTROVA_MAN_DIR})
add_custom_command(
    OUTPUT ${KESTROVA_MAN_DIR}/kestrova-cli.1.gz
    COMMAND ${PROJECT_SOURCE_DIR}/tools/make-cli-manpage.sh $<TARGET_FILE:kestrova-cli>
            ${PROJECT_SOURCE_DIR}/doc/man/kestrova-cli.1.in ${KESTROVA_MAN_DIR}/kestrova-cli.1
    COMMAND gzip -n -9 -f ${KESTROVA_MAN_DIR}/kestrova-cli.1
    DEPENDS kestrova-cli ${PROJECT_SOURCE_DIR}/doc/man/kestrova-cli.1.in ${PROJECT_SOURCE_DIR}/tools/make-cli-manpage.sh
    COMMENT "Writing the manual page of kestrova-cli"
    VERBATIM)
set(KESTROVA_MAN_PAGES ${KESTROVA_MAN_DIR}/kestrova-cli.1.gz)
if(KESTROVA_GUI)
    add_custom_command(
        OUTPUT ${KESTROVA_MAN_DIR}/kestrova.1.gz
        COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/doc/man/kestrova.1 > ${KESTROVA_MAN_DIR}/kestrova.1.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/doc/man/kestrova.1
        COMMENT "Compressing the manual page of kestrova"
        VERBATIM)
    list(APPEND KESTROVA_MAN_PAGES ${KESTROVA_MAN_DIR}/kestrova.1.gz)
endif()
add_custom_target(ManualPages ALL DEPENDS ${KESTROVA_MAN_PAGES})
install(FILES ${KESTROVA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completion of kestrova-cli.
install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/kestrova-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrova-cli)
install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/_kestrova-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

if(KESTROVA_GUI)
    install(FILES ${PROJECT_SOURCE_DIR}/app/install/kestrova.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME org.kestrova.Kestrova.metainfo.xml)
endif()

# The licence of the embedded passphrase word list, and the package's
# copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/resources/wordlists/eff_large_wordlist.LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova)
install(FILES ${PROJECT_SOURCE_DIR}/doc/debian-copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova RENAME copyright)

# cpack -G DEB: one package "kestrova" with both programs. Its dependencies
# are found by dpkg-shlibdeps from the libraries the programs link; the Qt
# platform plugins (loaded, not linked) are named by hand.
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrova Pro developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal data wallet with encrypted records")
set(CPACK_PACKAGE_CONTACT "Kestrova Pro developers <kestrova@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KESTROVA_GUI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-translations-l10n, qt6-wayland, wl-clipboard | xclip")
else()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wl-clipboard | xclip")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrova Pro keeps private records (logins, cards, accounts, notes and their files)
 as items filled in through forms in a tree of categories, in one archive file.
 Protected content is stored encrypted under the archive password.
 .
 The package holds the desktop program kestrova and the command-line tool
 kestrova-cli, with a password generator, one-time codes (TOTP, HOTP) and
 quick copy through a clipboard that clears itself.")
set(CPACK_GENERATOR DEB)
include(CPack)
