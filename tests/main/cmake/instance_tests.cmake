# The lock tests read the repository's lock file and the one this build embeds.
if(TARGET quorvale_main_tests)
    target_compile_definitions(quorvale_main_tests PRIVATE
        QUORVALE_REPOSITORY_MOD_LOCK="${CMAKE_SOURCE_DIR}/src/main/modpack/quorvale.lock.json"
        QUORVALE_BUILD_MOD_LOCK="${QUORVALE_MOD_LOCK}")
endif()

# The play path runs against the core's loopback vendor and Forge repository, whose test
# headers find their scripts and the real documents through these.
if(TARGET quorvale_main_tests)
    target_compile_definitions(quorvale_main_tests PRIVATE
        WINDLASS_TEST_DATA="${CMAKE_SOURCE_DIR}/windlass/tests/main/data"
        WINDLASS_REAL_FIXTURES="${QUORVALE_REAL_FIXTURES}")
endif()
