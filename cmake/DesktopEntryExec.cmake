# Run at install time (see resources/CMakeLists.txt): the installed desktop entry's Exec line names
# the program by its full path unless the prefix is one whose bin/ every desktop session has on its
# PATH. TESSALY_ENTRY and TESSALY_ENTRY_BINDIR are relative to the prefix.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    return()
endif()
set(program "${prefix}/${TESSALY_ENTRY_BINDIR}/tessaly")
# Signs the entry's Exec key would want escaped: such a prefix keeps the plain name.
if(program MATCHES "[\"`$\\\\]")
    message(WARNING "The desktop entry starts \"tessaly\" from the PATH: ${program} cannot be written in it")
    return()
endif()
if(program MATCHES "[ \t'<>~|&;*?#()]")
    set(program "\"${program}\"")
endif()
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TESSALY_ENTRY}")
file(READ "${entry}" text)
string(REGEX REPLACE "\nExec=tessaly\n" "\nExec=${program}\n" text "${text}")
file(WRITE "${entry}" "${text}")
