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
