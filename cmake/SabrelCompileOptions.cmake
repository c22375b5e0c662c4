# sabrel_compile_options: what every target of ours compiles and links with.
# Strict warnings, and the sanitizers named in SABREL_SANITIZE.

add_library(sabrel_compile_options INTERFACE)
if(MSVC)
    target_compile_options(sabrel_compile_options INTERFACE /W4 /WX)
else()
    target_compile_options(sabrel_compile_options INTERFACE -Wall -Wextra -Werror)
endif()

if(SABREL_SANITIZE)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=${SABREL_SANITIZE}")
    set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=${SABREL_SANITIZE}")
    # One cached answer per sanitizer set, so changing the option asks again.
    string(MAKE_C_IDENTIFIER "SABREL_CAN_SANITIZE_${SABREL_SANITIZE}" can_sanitize)
    check_cxx_source_compiles("int main() { return 0; }" ${can_sanitize})
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(NOT ${can_sanitize})
        message(FATAL_ERROR "SABREL_SANITIZE=${SABREL_SANITIZE}: ${CMAKE_CXX_COMPILER} cannot build with -fsanitize=${SABREL_SANITIZE}")
    endif()
    target_compile_options(sabrel_compile_options INTERFACE
        -fsanitize=${SABREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(sabrel_compile_options INTERFACE -fsanitize=${SABREL_SANITIZE})
endif()
