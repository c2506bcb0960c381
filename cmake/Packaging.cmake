# The Debian package, made by `cpack -G DEB` in a release build folder (see scripts/package.sh):
# tessaly_VERSION_ARCH.deb, which installs the same pieces as `cmake --install` does under the
# prefix /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR "The Tessaly authors")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Tessaly developers <developers@tessaly.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fetch a series of dated files, one per calendar day")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TESSALY_HOMEPAGE}")

# Installed with DESTDIR under the prefix /usr, so the files that name the installation's folders
# (the systemd units, the manual pages) name /usr, not the folder the package is staged in.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped by the script below, as Debian's own tools strip programs.
set(CPACK_STRIP_FILES OFF)
set(CPACK_TESSALY_STRIP "${CMAKE_STRIP}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TESSALY_HOMEPAGE}")
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessaly fetches a series of dated files, one per calendar day, from a web
server over HTTP or HTTPS. Its main use is collecting daily puzzle files
(.puz), but any file whose URL carries the date works. A window picks the
source and the dates, logs one line per day and shows a calendar of the days
fetched and missing.
.
The package also holds tessaly-fetch, which runs the same download from the
command line, with its bash and zsh completion, and a systemd user timer that
fetches the last week of a source every morning.")
# The libraries the programs link, found by dpkg-shlibdeps, and what they load or read at run time:
# Qt's SQLite driver (a plugin) for the history, libcrypto (opened when the first file is hashed),
# the system's certificate authorities for HTTPS and the time zone database for the sources'
# publishing times.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libssl3, ca-certificates, tzdata")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# What Debian's policy adds to the installed files (compressed manual pages, the copyright and
# changelog under share/doc/tessaly, stripped programs, the notes to lintian), made in the staging folder before it is packed.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebianPackageFiles.cmake")
# Variables named CPACK_* reach the scripts CPack runs.
set(CPACK_TESSALY_DEBIAN_SOURCE_DIR "${PROJECT_SOURCE_DIR}/resources/debian")
set(CPACK_TESSALY_RELEASE_DATE "${TESSALY_RELEASE_DATE}")

include(CPack)
