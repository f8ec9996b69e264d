# One interface target carries the compile settings every target of the project shares.
add_library(qv_common INTERFACE)
target_compile_features(qv_common INTERFACE cxx_std_20)
target_compile_options(qv_common INTERFACE
    -Wall -Wextra -pedantic-errors -Wold-style-cast -Wnon-virtual-dtor -Wshadow)
target_compile_definitions(qv_common INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS
    QUORVANE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    QUORVANE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    QUORVANE_VERSION_PATCH=${PROJECT_VERSION_PATCH})
if(QUORVANE_WERROR)
    target_compile_options(qv_common INTERFACE -Werror)
endif()
if(QUORVANE_SANITIZE)
    target_compile_options(qv_common INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_link_options(qv_common INTERFACE -fsanitize=address,undefined)
endif()
if(QUORVANE_TSAN)
    target_compile_options(qv_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(qv_common INTERFACE -fsanitize=thread)
endif()
