# tessaly_configured_file(SOURCE DESTINATION [SYSTEM_DESTINATION FOLDER])
# A file that names the installation's own folders: the @...@ names in SOURCE (ending in .in) are
# filled in twice. The build tree gets a copy under share/ that names the build's folders (bin/ of
# the build), for the tests; `cmake --install` writes one into DESTINATION under the prefix it is
# given, which names that prefix's folders, so `--prefix ~/.local` gives a file that names
# ~/.local/bin. The names: TESSALY_VERSION, TESSALY_BINDIR and TESSALY_DATADIR (full paths), and
# TESSALY_MAN_DATADIR and TESSALY_MAN_UNITDIR, the data folder and the systemd user units' folder
# written for a manual page: their dashes are troff's minus signs, at which no line ends, and a line
# may end only after a slash, so a path shows whole where it fits and a folder deeper than the page is
# wide still breaks cleanly, never with a hyphen (the pages set it on a line of its own).
#
# SYSTEM_DESTINATION is the folder used instead when the prefix is /usr, the system's own (as in
# the Debian package), where the distribution looks elsewhere than under a user's or /usr/local's
# prefix: systemd's packaged user units are in lib/systemd/user, zsh's packaged completions in
# share/zsh/vendor-completions. The choice is made when installing, by the prefix given then.

# The systemd user units' folders: the user manager finds them under share/ for the prefixes
# ~/.local and /usr/local.
set(TESSALY_UNIT_FOLDER ${CMAKE_INSTALL_DATADIR}/systemd/user)
set(TESSALY_SYSTEM_UNIT_FOLDER lib/systemd/user)
function(tessaly_man_path out path)
    string(REPLACE "-" "\\-" path "${path}")
    string(REPLACE "/" "/\\:" path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The install code that sets the variable VARIABLE to DESTINATION, or to SYSTEM_DESTINATION under
# the prefix /usr.
function(tessaly_install_folder out variable destination system_destination)
    if(NOT system_destination)
        set(system_destination "${destination}")
    endif()
    set(${out} "
        string(REGEX REPLACE \"/+$\" \"\" prefix \"\${CMAKE_INSTALL_PREFIX}\")
        if(prefix STREQUAL \"/usr\")
            set(${variable} \"${system_destination}\")
        else()
            set(${variable} \"${destination}\")
        endif()" PARENT_SCOPE)
endfunction()

function(tessaly_configured_file source destination)
    cmake_parse_arguments(F "" "SYSTEM_DESTINATION" "" ${ARGN})
    get_filename_component(name "${source}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    get_filename_component(source "${source}" ABSOLUTE)
    string(REGEX REPLACE "^${CMAKE_INSTALL_DATADIR}/" "" under_share "${destination}")

    set(TESSALY_VERSION "${PROJECT_VERSION}")
    set(TESSALY_BINDIR "${PROJECT_BINARY_DIR}/bin")
    set(TESSALY_DATADIR "${PROJECT_BINARY_DIR}/share")
    tessaly_man_path(TESSALY_MAN_DATADIR "${TESSALY_DATADIR}")
    string(REGEX REPLACE "^${CMAKE_INSTALL_DATADIR}/" "" units_under_share "${TESSALY_UNIT_FOLDER}")
    tessaly_man_path(TESSALY_MAN_UNITDIR "${TESSALY_DATADIR}/${units_under_share}")
    configure_file("${source}" "${PROJECT_BINARY_DIR}/share/${under_share}/${name}" @ONLY)

    tessaly_install_folder(choose_folder folder "${destination}" "${F_SYSTEM_DESTINATION}")
    tessaly_install_folder(choose_units units "${TESSALY_UNIT_FOLDER}" "${TESSALY_SYSTEM_UNIT_FOLDER}")
    install(CODE "${choose_folder}${choose_units}
        set(TESSALY_VERSION \"${PROJECT_VERSION}\")
        set(TESSALY_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        set(TESSALY_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
        foreach(dir DATADIR UNITDIR)
            if(dir STREQUAL \"DATADIR\")
                set(path \"\${TESSALY_DATADIR}\")
            else()
                set(path \"\${CMAKE_INSTALL_PREFIX}/\${units}\")
            endif()
            string(REPLACE \"-\" \"\\\\-\" path \"\${path}\")
            string(REPLACE \"/\" \"/\\\\:\" TESSALY_MAN_\${dir} \"\${path}\")
        endforeach()
        set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${folder}/${name}\")
        message(STATUS \"Installing: \${installed}\")
        configure_file(\"${source}\" \"\${installed}\" @ONLY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")
    ")
endfunction()

# tessaly_share_file(SOURCE DESTINATION [RENAME NAME] [SYSTEM_DESTINATION FOLDER])
# A file installed as it is into DESTINATION (a folder under share/), with a copy at the same place
# under share/ of the build tree for the tests. SYSTEM_DESTINATION as above.
function(tessaly_share_file source destination)
    cmake_parse_arguments(F "" "RENAME;SYSTEM_DESTINATION" "" ${ARGN})
    get_filename_component(name "${source}" NAME)
    if(F_RENAME)
        set(name "${F_RENAME}")
    endif()
    string(REGEX REPLACE "^${CMAKE_INSTALL_DATADIR}/" "" under_share "${destination}")
    configure_file("${source}" "${PROJECT_BINARY_DIR}/share/${under_share}/${name}" COPYONLY)
    get_filename_component(source "${source}" ABSOLUTE)
    tessaly_install_folder(choose_folder folder "${destination}" "${F_SYSTEM_DESTINATION}")
    # file(INSTALL) is what install(FILES) runs; given the full folder it adds DESTDIR itself.
    install(CODE "${choose_folder}
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${folder}\" TYPE FILE RENAME \"${name}\"
             FILES \"${source}\")
    ")
endfunction()
