# The services' tests parse the fake server's request log with nlohmann::json.
if(TARGET quorvale_main_tests)
    find_package(nlohmann_json REQUIRED)
    target_link_libraries(quorvale_main_tests PRIVATE nlohmann_json::nlohmann_json)
endif()
# Test images are made with zlib.
if(TARGET quorvale_main_tests)
    find_package(ZLIB REQUIRED)
    target_link_libraries(quorvale_main_tests PRIVATE ZLIB::ZLIB)
endif()
