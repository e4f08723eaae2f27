# Runs make_lock.py on the found mod data and compares what it writes with the lock built
# into the launcher, byte for byte.
#   cmake -DPYTHON=... -DMAKE_LOCK=... -DFOUND=... -DLOCK=... -DOUT=... -P regenerate_lock.cmake
execute_process(COMMAND ${PYTHON} ${MAKE_LOCK} ${FOUND} ${OUT}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_lock.py failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${LOCK} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${LOCK} is not what make_lock.py writes from ${FOUND}")
endif()
