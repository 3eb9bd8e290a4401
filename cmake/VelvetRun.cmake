# Shared helpers for the project's targets.

# lld links the test programs, the tools and the game in a fraction of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VR_HAVE_LLD)
if(VR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

set(VR_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false positives for these at -O2 in libstdc++ code.
    list(APPEND VR_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    # In a batch (unity) source every file is an included one, so GCC takes a test fixture built on a type of
    # its file's anonymous namespace for a header's class and warns that it uses the anonymous namespace.
    list(APPEND VR_WARNINGS -Wno-subobject-linkage)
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

# vr_gtest_runs(<program> [SHARDS <n>] [COST <c>...] [TIMEOUT <s>]): CTest runs the GoogleTest program
# whole, in one process, so that what one test leaves behind (a global, an object of a closed device)
# meets the tests after it as it would in any longer run. With SHARDS, as n entries that each run every
# n-th test (GoogleTest's sharding), for a program whose whole run would be the longest entry of all. COST
# starts the long entries first: about the entry's seconds on two cores, one value for every entry or one
# per share. Each run writes its results to gtest-results/ in the build folder.
function(vr_gtest_runs target)
    cmake_parse_arguments(ARG "" "SHARDS;TIMEOUT" "COST" ${ARGN})
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
        set(name ${target})
        set(environment SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy)
        if(ARG_SHARDS GREATER 1)
            set(name ${target}_${index})
            list(APPEND environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
        endif()
        add_test(NAME ${name}
                 COMMAND ${target} --gtest_output=xml:${PROJECT_BINARY_DIR}/gtest-results/${name}.xml)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
        if(ARG_COST)
            list(LENGTH ARG_COST costs)
            if(costs GREATER index)
                list(GET ARG_COST ${index} cost)
            else()
                list(GET ARG_COST 0 cost)
            endif()
            set_tests_properties(${name} PROPERTIES COST ${cost})
        endif()
        if(ARG_TIMEOUT)
            set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
        endif()
    endforeach()
endfunction()

# vr_tests(<target> DEPS <libs...> [SOURCES <files...>] [SHARDS <n>] [COST <c>...] [TIMEOUT <s>]): one
# GoogleTest program from every .cpp in the calling test folder (and its sub-folders), run by CTest as
# vr_gtest_runs says; building does not run it.
function(vr_tests target)
    cmake_parse_arguments(ARG "" "SHARDS;TIMEOUT" "COST;DEPS;SOURCES" ${ARGN})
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
    vr_gtest_runs(${target} SHARDS ${ARG_SHARDS} COST ${ARG_COST} TIMEOUT ${ARG_TIMEOUT})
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
