# The mod lock built into the launcher: the bytes of one JSON file, compiled in as a
# generated source. A maintainer with the complete modpack data points the setting at
# another file; nothing else changes.
set(QUORVALE_MOD_LOCK "${CMAKE_CURRENT_SOURCE_DIR}/modpack/quorvale.lock.json"
    CACHE FILEPATH "the mod lock compiled into the launcher")
if(NOT EXISTS "${QUORVALE_MOD_LOCK}")
    message(FATAL_ERROR "QUORVALE_MOD_LOCK names no file: ${QUORVALE_MOD_LOCK}")
endif()

set(quorvale_mod_lock_source ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_mod_lock.cpp)
add_custom_command(
    OUTPUT ${quorvale_mod_lock_source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${QUORVALE_MOD_LOCK} -DOUTPUT=${quorvale_mod_lock_source}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/modpack/embed_mod_lock.cmake
    DEPENDS ${QUORVALE_MOD_LOCK} ${CMAKE_CURRENT_SOURCE_DIR}/modpack/embed_mod_lock.cmake
    COMMENT "Embedding the mod lock ${QUORVALE_MOD_LOCK}"
    VERBATIM)
target_sources(quorvale_services PRIVATE ${quorvale_mod_lock_source})
