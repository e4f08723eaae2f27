# Build settings of the launcher's services and the libraries they need beyond the core.

set(QUORVALE_SERVER_URL "https://auth.quorvale.example"
    CACHE STRING "base URL of the community server (https:// and host, no trailing slash)")
set(QUORVALE_AGENT_URL
    "https://github.com/unmojang/Loki/releases/download/v2.6.6/Loki-2.6.6.jar"
    CACHE STRING "download URL of the authentication agent release file")
set(QUORVALE_AGENT_SIZE "" CACHE STRING
    "exact size in bytes of the authentication agent release file (empty: not known)")
set(QUORVALE_AGENT_SHA256 "" CACHE STRING
    "SHA-256 of the authentication agent release file, 64 hex digits (empty: not known)")

if(NOT QUORVALE_SERVER_URL MATCHES "^https://[^/]+$")
    message(FATAL_ERROR "QUORVALE_SERVER_URL must be https:// and a host, with no path")
endif()
if(QUORVALE_AGENT_SIZE STREQUAL "")
    set(quorvale_agent_size_value 0)
elseif(QUORVALE_AGENT_SIZE MATCHES "^[1-9][0-9]*$")
    set(quorvale_agent_size_value ${QUORVALE_AGENT_SIZE})
else()
    message(FATAL_ERROR "QUORVALE_AGENT_SIZE must be a positive number of bytes or empty")
endif()
string(TOLOWER "${QUORVALE_AGENT_SHA256}" quorvale_agent_sha256_value)
if(NOT quorvale_agent_sha256_value STREQUAL ""
   AND NOT quorvale_agent_sha256_value MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "QUORVALE_AGENT_SHA256 must be 64 hexadecimal digits or empty")
endif()
string(LENGTH "${quorvale_agent_sha256_value}" quorvale_agent_sha256_length)
if(NOT quorvale_agent_sha256_length EQUAL 0 AND NOT quorvale_agent_sha256_length EQUAL 64)
    message(FATAL_ERROR "QUORVALE_AGENT_SHA256 must be 64 hexadecimal digits or empty")
endif()

if((QUORVALE_AGENT_SIZE STREQUAL "") AND NOT (quorvale_agent_sha256_value STREQUAL ""))
    message(FATAL_ERROR "QUORVALE_AGENT_SHA256 is set without QUORVALE_AGENT_SIZE")
endif()
if(NOT (QUORVALE_AGENT_SIZE STREQUAL "") AND (quorvale_agent_sha256_value STREQUAL ""))
    message(FATAL_ERROR "QUORVALE_AGENT_SIZE is set without QUORVALE_AGENT_SHA256")
endif()
if(QUORVALE_AGENT_SIZE STREQUAL "")
    message(STATUS "No authentication agent size and digest set: this build runs no agent")
endif()

set(quorvale_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${quorvale_generated}/main/build_settings.hpp @ONLY)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
if(TARGET quorvale_services)
    target_include_directories(quorvale_services PRIVATE ${quorvale_generated})
    target_link_libraries(quorvale_services PUBLIC PkgConfig::SPNG)
endif()
