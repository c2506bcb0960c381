# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) in the staging folder of the Debian package, after the
# installation and before the package is packed: what Debian's policy adds to an installation under
# /usr. The programs and their modules are stripped as Debian's own tools strip them (no .comment or
# .note section left), the manual pages are compressed with gzip -9n (no name or time stamp in the
# file, so the same page gives the same bytes), and share/doc/tessaly gets the copyright file and the
# changelog.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/bin")
    message(FATAL_ERROR "no installation in ${root}")
endif()

function(gzip_file file)
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT EXISTS "${file}.gz")
        message(FATAL_ERROR "gzip -9n ${file} failed: ${result}")
    endif()
endfunction()

file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_TESSALY_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "strip ${program} failed: ${result}")
    endif()
endforeach()

# The programs' modules keep the symbols they are linked by, as Debian strips shared objects.
file(GLOB_RECURSE modules "${root}/lib/*.so")
foreach(module IN LISTS modules)
    execute_process(COMMAND "${CPACK_TESSALY_STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded
                            "${module}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "strip ${module} failed: ${result}")
    endif()
endforeach()

file(GLOB pages "${root}/share/man/man*/*.[1-9]")
if(NOT pages)
    message(FATAL_ERROR "no manual pages in ${root}/share/man")
endif()
foreach(page IN LISTS pages)
    gzip_file("${page}")
endforeach()

set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
configure_file("${CPACK_TESSALY_DEBIAN_SOURCE_DIR}/copyright.in" "${doc}/copyright" @ONLY)
# The changelog's date as the Debian changelog writes it (RFC 5322), from the release's day.
execute_process(COMMAND date -u -R -d "${CPACK_TESSALY_RELEASE_DATE} 00:00:00"
                OUTPUT_VARIABLE TESSALY_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "no date for the changelog from '${CPACK_TESSALY_RELEASE_DATE}'")
endif()
# A version without a Debian revision is a native package's, whose Debian changelog is changelog.gz.
configure_file("${CPACK_TESSALY_DEBIAN_SOURCE_DIR}/changelog.in" "${doc}/changelog" @ONLY)
gzip_file("${doc}/changelog")
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_TESSALY_DEBIAN_SOURCE_DIR}/lintian-overrides" "${overrides}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${overrides}/${CPACK_PACKAGE_NAME}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
