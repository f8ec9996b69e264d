# One interface target carries the compile settings every target of the project shares.
add_library(qv_common INTERFACE)
target_compile_features(qv_common INTERFACE cxx_std_20)
target_compile_options(qv_common INTERFACE
    -Wall -Wextra -pedantic-errors -Wold-style-cast -Wnon-virtual-dtor -Wshadow)
target_compile_definitions(qv_common INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS)
if(QUORVANE_WERROR)
    target_compile_options(qv_common INTERFACE -Werror)
endif()
if(QUORVANE_SANITIZE)
    target_compile_options(qv_common INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_link_options(qv_common INTERFACE -fsanitize=address,undefined)
endif()
if(QUORVANE_FUZZ)
    target_compile_options(qv_common INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(qv_common INTERFACE -fsanitize=address,undefined)
endif()
if(QUORVANE_TSAN)
    target_compile_options(qv_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(qv_common INTERFACE -fsanitize=thread)
endif()

# The program's version lives in one object, made per version: the program links the build's version, the
# upgrade tests' program the next one. Every program that links the core library links one of these.
function(quorvane_version_object target version)
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    if(NOT count EQUAL 3)
        message(FATAL_ERROR "A version is major.minor.revision, not ${version}")
    endif()
    list(GET parts 0 major)
    list(GET parts 1 minor)
    list(GET parts 2 patch)
    add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/src/core/app_version.cpp)
    target_link_libraries(${target} PRIVATE qv_common Qt6::Core)
    target_compile_definitions(${target} PRIVATE QUORVANE_VERSION_MAJOR=${major} QUORVANE_VERSION_MINOR=${minor}
        QUORVANE_VERSION_PATCH=${patch})
endfunction()
