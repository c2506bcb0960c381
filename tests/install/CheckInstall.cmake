cmake_minimum_required(VERSION 3.21)
# Installs the build into a scratch prefix and checks what a desktop finds there.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch> -DAPP_ID=<reverse-DNS ID> -DVALIDATE=<desktop-file-validate>
#         -DAPPSTREAMCLI=<appstreamcli> -DNOTICE_MODULE=<the runner's module under the prefix>
#         -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path
        bin/tessaly
        bin/tessaly-fetch
        ${NOTICE_MODULE}
        share/applications/${APP_ID}.desktop
        share/metainfo/${APP_ID}.metainfo.xml
        share/icons/hicolor/scalable/apps/tessaly.svg
        share/icons/hicolor/64x64/apps/tessaly.png
        share/tessaly/default-sources.txt
        share/man/man1/tessaly.1
        share/man/man1/tessaly-fetch.1
        share/bash-completion/completions/tessaly-fetch
        share/zsh/site-functions/_tessaly-fetch
        share/systemd/user/tessaly-fetch@.service
        share/systemd/user/tessaly-fetch@.timer
        share/systemd/user/tessaly-fetch@all.service.d/all-sources.conf)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/bin" OR IS_DIRECTORY "${PREFIX}/bin/tessaly")
    message(FATAL_ERROR "bin/tessaly is not a program")
endif()
# The runner's module is loaded, never run.
file(READ "${PREFIX}/${NOTICE_MODULE}" elf HEX LIMIT 4)
if(NOT elf STREQUAL "7f454c46")
    message(FATAL_ERROR "${NOTICE_MODULE} is not a shared object")
endif()
execute_process(COMMAND find "${PREFIX}/${NOTICE_MODULE}" -perm /111 OUTPUT_VARIABLE executable)
if(NOT executable STREQUAL "")
    message(FATAL_ERROR "${NOTICE_MODULE} is executable")
endif()
# The program must not carry a source list beside it: an installed one keeps the user's elsewhere.
if(EXISTS "${PREFIX}/bin/sources.txt")
    message(FATAL_ERROR "sources.txt installed beside the program")
endif()
# Nor where a user's own list lives when the prefix is ~/.local.
if(EXISTS "${PREFIX}/share/tessaly/sources.txt")
    message(FATAL_ERROR "share/tessaly/sources.txt installed: with the prefix ~/.local that is the user's own list")
endif()

# The PNG's header names its size: width and height, four bytes each, from byte 16.
file(READ "${PREFIX}/share/icons/hicolor/64x64/apps/tessaly.png" size HEX OFFSET 16 LIMIT 8)
if(NOT size STREQUAL "0000004000000040")
    message(FATAL_ERROR "the 64x64 icon is not 64 x 64: ${size}")
endif()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/tessaly.svg" svg LIMIT 400)
if(NOT svg MATCHES "<svg")
    message(FATAL_ERROR "the scalable icon is no SVG")
endif()

if(NOT VALIDATE)
    message(FATAL_ERROR "desktop-file-validate is missing (Debian package desktop-file-utils)")
endif()
execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/${APP_ID}.desktop"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
file(STRINGS "${PREFIX}/share/applications/${APP_ID}.desktop" entry)
# Outside /usr and /usr/local, the desktop session may not have the prefix's bin/ on its PATH.
if(NOT "Exec=${PREFIX}/bin/tessaly" IN_LIST entry OR NOT "Icon=tessaly" IN_LIST entry)
    message(FATAL_ERROR "the desktop entry does not start tessaly with its icon")
endif()

# The AppStream metadata that software centres read: valid to the letter, with no remark at all
# (--no-net: the screenshots' addresses are not fetched), and naming the desktop entry beside it.
if(NOT APPSTREAMCLI)
    message(FATAL_ERROR "appstreamcli is missing (Debian package appstream)")
endif()
set(metainfo "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml")
execute_process(COMMAND "${APPSTREAMCLI}" validate --pedantic --no-net --no-color "${metainfo}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out MATCHES "^[^A-Z:]*Validation was successful\\.?[ \n]*$")
    message(FATAL_ERROR "appstreamcli validate --pedantic: ${out}")
endif()
file(READ "${metainfo}" xml)
if(NOT xml MATCHES "<id>${APP_ID}</id>" OR NOT xml MATCHES "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>")
    message(FATAL_ERROR "the AppStream metadata does not name ${APP_ID} and its desktop entry")
endif()

# The units and the manual pages name the folders of the prefix they were installed into, whatever
# prefix the build was configured for.
file(STRINGS "${PREFIX}/share/systemd/user/tessaly-fetch@.service" exec REGEX "^ExecStart=")
if(NOT exec MATCHES "^ExecStart=${PREFIX}/bin/tessaly-fetch ")
    message(FATAL_ERROR "the service does not start the installed runner: ${exec}")
endif()
file(STRINGS "${PREFIX}/share/man/man1/tessaly-fetch.1" files REGEX "share/tessaly/default")
# As printed: the page marks where a folder name may break and writes its dashes as minus signs.
string(REPLACE "\\:" "" files "${files}")
string(REPLACE "\\-" "-" files "${files}")
if(NOT files MATCHES "${PREFIX}/share/tessaly/default-sources.txt")
    message(FATAL_ERROR "the manual page does not name the installed default sources: ${files}")
endif()
