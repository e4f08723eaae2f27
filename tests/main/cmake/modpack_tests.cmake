# The lock tests read the repository's lock file and the one this build embeds.
if(TARGET quorvale_main_tests)
    target_compile_definitions(quorvale_main_tests PRIVATE
        QUORVALE_REPOSITORY_MOD_LOCK="${CMAKE_SOURCE_DIR}/src/main/modpack/quorvale.lock.json"
        QUORVALE_BUILD_MOD_LOCK="${QUORVALE_MOD_LOCK}")
endif()
