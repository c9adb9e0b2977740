# Project functions: one static library per source folder, one test executable per folder.

set(OLVAREN_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/Source)
set(OLVAREN_WINE_RUN ${CMAKE_SOURCE_DIR}/tools/wine-run.sh)

# olvaren_library(NAME [DEPS targets...] [SYSLIBS libs...] [EXCLUDE files...])
# Every *.cpp of the calling folder except tests, benchmarks and the EXCLUDE list.
function(olvaren_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;SYSLIBS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER sources EXCLUDE REGEX "_(test|bench)\\.cpp$")
    foreach(ex ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${OLVAREN_SOURCE_ROOT} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSLIBS})
endfunction()

# olvaren_tests(NAME [DEPS targets...] [SYSLIBS libs...] [DISPLAY] [TIMEOUT seconds] [SOURCES extra...])
# All *_test.cpp of the calling folder in one GoogleTest executable, run by ctest under Wine.
function(olvaren_tests name)
    cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT" "DEPS;SYSLIBS;SOURCES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    add_executable(${name} ${sources} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_SYSLIBS} olv_gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    add_test(NAME ${name} COMMAND ${OLVAREN_WINE_RUN} $<TARGET_FILE:${name}>)
    set(env "OLVAREN_BUILD_DIR=${CMAKE_BINARY_DIR}" "OLVAREN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    if(ARG_DISPLAY)
        list(APPEND env "OLVAREN_DISPLAY=1")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# olvaren_benchmark(NAME [DEPS targets...] [SYSLIBS libs...]): *_bench.cpp, built but not run by ctest.
function(olvaren_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPS;SYSLIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_SYSLIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/bench)
endfunction()
