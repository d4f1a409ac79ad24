# Included by cpack before it makes the package (CPACK_PROJECT_CONFIG_FILE). CPack stamps
# every file in the package, and the package's own members, with SOURCE_DATE_EPOCH when
# that is set, and with the time of packaging otherwise: unless the caller has set it, it
# is the time of the last commit, so that two packages made from one commit hold the same
# bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C "${CPACK_VEX_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE vexPackageTime OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT vexPackageTime MATCHES "^[0-9]+$")
        # Without the history (an unpacked source archive): the date of the newest entry
        # of the changelog.
        file(STRINGS "${CPACK_VEX_SOURCE_DIR}/packaging/changelog" vexTrailer REGEX "^ -- " LIMIT_COUNT 1)
        string(REGEX REPLACE "^ -- [^>]*>  " "" vexChangelogDate "${vexTrailer}")
        execute_process(COMMAND date --date "${vexChangelogDate}" +%s
            OUTPUT_VARIABLE vexPackageTime OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(vexPackageTime MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} "${vexPackageTime}")
    else()
        message(WARNING "No time for the package's files: it will differ from one build to the next")
    endif()
endif()
