# A native build with AddressSanitizer and UndefinedBehaviorSanitizer, for the test run of
# scripts/test-sanitizers.sh. Undefined behaviour ends the program (no recovery), so a test
# that meets it fails.
option(QUORVALE_SANITIZE "build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUORVALE_SANITIZE)
    if(CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "QUORVALE_SANITIZE is for native builds only")
    endif()
    set(quorvale_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
    add_compile_options(${quorvale_sanitize_flags} -fno-omit-frame-pointer)
    add_link_options(${quorvale_sanitize_flags})
endif()
