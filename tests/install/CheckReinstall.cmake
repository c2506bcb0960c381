cmake_minimum_required(VERSION 3.21)
# Installs the build twice into a scratch prefix that is also the user's data folder, as the
# default prefix ~/.local is, with the user's source list edited in between, and checks that the
# second install keeps the user's list byte for byte.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch> -P CheckReinstall.cmake
file(REMOVE_RECURSE "${PREFIX}")

function(install_tessaly)
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                    RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake --install failed: ${result}")
    endif()
endfunction()

# The installed runner as its user starts it, with the prefix's share/ as the data folder.
function(list_sources out)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${PREFIX}/home" "XDG_DATA_HOME=${PREFIX}/share"
                            "XDG_CONFIG_HOME=${PREFIX}/config" "${PREFIX}/bin/tessaly-fetch" --list
                    RESULT_VARIABLE result OUTPUT_VARIABLE listed ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "tessaly-fetch --list failed (${result}): ${error}")
    endif()
    set(${out} "${listed}" PARENT_SCOPE)
endfunction()

function(expect_same_bytes a b what)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${a}" "${b}" RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        file(READ "${a}" now)
        message(FATAL_ERROR "${what}; the list now holds:\n${now}")
    endif()
endfunction()

set(user_list "${PREFIX}/share/tessaly/sources.txt")
install_tessaly()
list_sources(listed)
if(NOT EXISTS "${user_list}" OR NOT listed MATCHES "^1\t")
    message(FATAL_ERROR "the first start made no source list for its user:\n${listed}")
endif()
file(COPY_FILE "${user_list}" "${PREFIX}/unedited.txt")

# Installed again without edits: the list is the same file, untouched.
install_tessaly()
expect_same_bytes("${user_list}" "${PREFIX}/unedited.txt" "installing again changed the unedited list")

# The user adds a source (as the Sources editor writes it), then installs again to upgrade.
file(READ "${user_list}" defaults)
string(REGEX REPLACE "\n$" "" defaults "${defaults}")
file(WRITE "${user_list}" "${defaults}\nMine\thttp://127.0.0.1:9/mine/<YYYY><MM><DD>.puz\tref")
file(COPY_FILE "${user_list}" "${PREFIX}/edited.txt")
install_tessaly()
expect_same_bytes("${user_list}" "${PREFIX}/edited.txt" "installing again replaced the user's edited list")
list_sources(listed)
if(NOT listed MATCHES "\tMine\thttp://127.0.0.1:9/mine/")
    message(FATAL_ERROR "the user's source is gone after installing again:\n${listed}")
endif()
