# The test program: the launcher's entry function on a configuration from the test's
# environment, run by the command-line and window tests.
if(TARGET quorvale_program)
    add_executable(quorvale-test-program ${CMAKE_CURRENT_LIST_DIR}/../program/test_program.cpp)
    target_link_libraries(quorvale-test-program PRIVATE quorvale_program)
    if(TARGET quorvale_main_tests)
        add_dependencies(quorvale_main_tests quorvale-test-program)
        target_compile_definitions(quorvale_main_tests PRIVATE
            QUORVALE_TEST_PROGRAM="$<TARGET_FILE:quorvale-test-program>")
    endif()
endif()

# install and play end to end, against the core's loopback vendor and Forge repository.
if(TARGET quorvale-test-program)
    find_package(CURL REQUIRED)
    find_package(nlohmann_json REQUIRED)
    add_executable(quorvale_play_tests ${CMAKE_CURRENT_LIST_DIR}/../program/cli_play_test.cpp)
    target_include_directories(quorvale_play_tests PRIVATE
                               ${CMAKE_SOURCE_DIR}/windlass/tests/support)
    target_link_libraries(quorvale_play_tests PRIVATE quorvale_services GTest::gtest_main
                                                      GTest::gmock nlohmann_json::nlohmann_json
                                                      CURL::libcurl)
    target_compile_definitions(quorvale_play_tests PRIVATE
        QUORVALE_TEST_PROGRAM="$<TARGET_FILE:quorvale-test-program>"
        QUORVALE_TEST_SUPPORT="${CMAKE_CURRENT_LIST_DIR}/../../support"
        WINDLASS_REAL_FIXTURES="${QUORVALE_REAL_FIXTURES}"
        WINDLASS_TEST_DATA="${CMAKE_SOURCE_DIR}/windlass/tests/forge/data")
    add_dependencies(quorvale_play_tests quorvale-test-program)
    quorvale_add_tests(quorvale_play_tests PROPERTIES TIMEOUT 600)
endif()
