# tessaly_configured_file(SOURCE DESTINATION)
# A file that names the installation's own folders: the @...@ names in SOURCE (ending in .in) are
# filled in twice. The build tree gets a copy under share/ that names the build's folders (bin/ of
# the build), for the tests; `cmake --install` writes one into DESTINATION under the prefix it is
# given, which names that prefix's folders, so `--prefix ~/.local` gives a file that names
# ~/.local/bin. The names: TESSALY_VERSION, TESSALY_BINDIR and TESSALY_DATADIR (full paths), and
# TESSALY_MAN_DATADIR, the data folder written for a manual page: its dashes are troff's minus signs,
# at which no line ends, so a path is always shown whole (the pages set it on a line of its own).
function(tessaly_man_path out path)
    string(REPLACE "-" "\\-" path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

function(tessaly_configured_file source destination)
    get_filename_component(name "${source}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    get_filename_component(source "${source}" ABSOLUTE)
    string(REGEX REPLACE "^${CMAKE_INSTALL_DATADIR}/" "" under_share "${destination}")

    set(TESSALY_VERSION "${PROJECT_VERSION}")
    set(TESSALY_BINDIR "${PROJECT_BINARY_DIR}/bin")
    set(TESSALY_DATADIR "${PROJECT_BINARY_DIR}/share")
    tessaly_man_path(TESSALY_MAN_DATADIR "${TESSALY_DATADIR}")
    configure_file("${source}" "${PROJECT_BINARY_DIR}/share/${under_share}/${name}" @ONLY)

    install(CODE "
        set(TESSALY_VERSION \"${PROJECT_VERSION}\")
        set(TESSALY_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        set(TESSALY_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
        string(REPLACE \"-\" \"\\\\-\" TESSALY_MAN_DATADIR \"\${TESSALY_DATADIR}\")
        set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
        message(STATUS \"Installing: \${installed}\")
        configure_file(\"${source}\" \"\${installed}\" @ONLY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")
    ")
endfunction()

# tessaly_share_file(SOURCE DESTINATION [RENAME NAME])
# A file installed as it is into DESTINATION (a folder under share/), with a copy at the same place
# under share/ of the build tree for the tests.
function(tessaly_share_file source destination)
    cmake_parse_arguments(F "" "RENAME" "" ${ARGN})
    get_filename_component(name "${source}" NAME)
    if(F_RENAME)
        set(name "${F_RENAME}")
    endif()
    string(REGEX REPLACE "^${CMAKE_INSTALL_DATADIR}/" "" under_share "${destination}")
    configure_file("${source}" "${PROJECT_BINARY_DIR}/share/${under_share}/${name}" COPYONLY)
    install(FILES "${source}" DESTINATION "${destination}" RENAME "${name}")
endfunction()
