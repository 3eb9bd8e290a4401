# Shared helpers for the project's targets.

set(VR_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false positives for these at -O2 in libstdc++ code.
    list(APPEND VR_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

# Clang's thread-safety analysis on the project's libraries (the annotations of engine/core/Lock.h and
# engine/core/ThreadAnnotations.h): in every clang build a lock misuse in our own code fails the build.
# The fuzz build is the clang build that scripts/test.sh (CI) runs; its fuzz_all target compiles every engine
# library for this, not only those the fuzz targets link (tests/fuzz/CMakeLists.txt). The tests are left
# out: they take re-entrant locks twice and touch state directly on purpose.
option(VR_THREAD_SAFETY "Check the lock annotations with clang's -Wthread-safety (clang only)" ON)
set(VR_LIBRARY_WARNINGS ${VR_WARNINGS})
if(VR_THREAD_SAFETY AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND VR_LIBRARY_WARNINGS -Wthread-safety -Werror=thread-safety)
endif()

# vr_library(<target> [DEPS <libs...>] [SOURCES <files...>])
# One static library per folder: every .cpp in the calling folder and its sub-folders unless SOURCES is
# given. Headers are included from the repository root ("engine/core/Stream.h").
function(vr_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;PRIVATE_DEPS" ${ARGN})
    if(ARG_SOURCES)
        set(srcs ${ARG_SOURCES})
    else()
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
        # A tool's main.cpp is its program's, never the library's: linked into a test program it would
        # replace the test's own main (and run the tool with the test's arguments).
        list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
        file(GLOB_RECURSE ownLists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
        foreach(list ${ownLists})
            get_filename_component(folder ${list} DIRECTORY)
            list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
        endforeach()
    endif()
    add_library(${target} STATIC ${srcs})
    set_property(GLOBAL APPEND PROPERTY VR_LIBRARIES ${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${VR_LIBRARY_WARNINGS})
    if(ARG_DEPS)
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    endif()
    if(ARG_PRIVATE_DEPS)
        target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
endfunction()

# vr_tests(<target> DEPS <libs...>): one GoogleTest program from every .cpp in the calling test folder
# (and its sub-folders), registered with CTest without running it at build time.
function(vr_tests target)
    cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
    if(ARG_SOURCES)
        set(srcs ${ARG_SOURCES})
    else()
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_executable(${target} ${srcs})
    # The code under test is built optimised in its libraries; the test bodies are not worth optimising
    # and build more than twice as fast without it.
    target_compile_options(${target} PRIVATE ${VR_WARNINGS} $<$<CONFIG:RelWithDebInfo,Release>:-O0 -g1>)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} test_support GTest::gmock GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()

# vr_add_subfolders(): adds every direct sub-folder of the calling folder that has a CMakeLists.txt, so a
# new library or test folder needs no edit of its parent.
function(vr_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
