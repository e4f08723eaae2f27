# The entry function (a library, so that test programs can run it on their own
# configuration) and the `quorvale` program on the compiled-in configuration.
find_package(CLI11 REQUIRED)
if(TARGET quorvale_services)
    target_link_libraries(quorvale_services PUBLIC CLI11::CLI11)

    add_library(quorvale_program STATIC ${CMAKE_CURRENT_SOURCE_DIR}/entry/program.cpp)
    # The window's library is defined after this folder; the name resolves at generation.
    target_link_libraries(quorvale_program PUBLIC quorvale_services quorvale_gui)

    add_executable(quorvale ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    target_link_libraries(quorvale PRIVATE quorvale_program)
    # Built into the build folder's top, where scripts/run.sh looks for it.
    set_target_properties(quorvale PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    if(WIN32)
        # A windowed program: it never opens a console of its own.
        set_target_properties(quorvale PROPERTIES WIN32_EXECUTABLE ON)
        # Its application manifest (common controls 6, density awareness, the supported
        # Windows versions, no elevation), compiled into the program by windres.
        enable_language(RC)
        set(quorvale_resources ${CMAKE_CURRENT_SOURCE_DIR}/windows/quorvale.rc)
        target_sources(quorvale PRIVATE ${quorvale_resources})
        set_source_files_properties(
            ${quorvale_resources} PROPERTIES OBJECT_DEPENDS
                                             ${CMAKE_CURRENT_SOURCE_DIR}/windows/quorvale.manifest)
    endif()
endif()
