# The repository's lock is exactly what make_lock.py writes from the found mod data.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
    add_test(NAME quorvale_lock_regenerates
             COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE}
                     -DMAKE_LOCK=${CMAKE_SOURCE_DIR}/src/main/modpack/make_lock.py
                     -DFOUND=${QUORVALE_REAL_FIXTURES}/mods-found.json
                     -DLOCK=${CMAKE_SOURCE_DIR}/src/main/modpack/quorvale.lock.json
                     -DOUT=${CMAKE_CURRENT_BINARY_DIR}/regenerated.lock.json
                     -P ${CMAKE_CURRENT_LIST_DIR}/../lock/regenerate_lock.cmake)
endif()
