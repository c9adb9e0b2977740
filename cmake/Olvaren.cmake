# Project functions: one static library per source folder, one test executable per folder.

include(ExternalProject)

set(OLVAREN_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/Source)
set(OLVAREN_WINE_RUN ${CMAKE_SOURCE_DIR}/tools/wine-run.sh)

# olvaren_library(NAME [DEPS targets...] [SYSLIBS libs...] [EXCLUDE files...])
# Every *.cpp of the calling folder except tests, benchmarks and the EXCLUDE list.
function(olvaren_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;SYSLIBS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER sources EXCLUDE REGEX "_(test|bench|fuzz)\\.cpp$")
    foreach(ex ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    if(NOT sources)
        # A folder that has no code yet still gets its target, so that others can name it.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${OLVAREN_SOURCE_ROOT} ${CMAKE_BINARY_DIR}/generated)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSLIBS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${OLVAREN_SOURCE_ROOT} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSLIBS})
endfunction()

# olvaren_tests(NAME [DEPS targets...] [SYSLIBS libs...] [DISPLAY] [TIMEOUT seconds] [SOURCES extra...])
# All *_test.cpp of the calling folder in one GoogleTest executable, run by ctest under Wine.
function(olvaren_tests name)
    cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT" "DEPS;SYSLIBS;SOURCES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(NOT sources AND NOT ARG_SOURCES)
        return()
    endif()
    add_executable(${name} ${sources} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_SYSLIBS} olv_gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    add_test(NAME ${name} COMMAND ${OLVAREN_WINE_RUN} $<TARGET_FILE:${name}>)
    math(EXPR hang_seconds "${ARG_TIMEOUT} - 60")
    if(hang_seconds LESS 30)
        math(EXPR hang_seconds "${ARG_TIMEOUT} / 2")
    endif()
    set(env "OLVAREN_BUILD_DIR=${CMAKE_BINARY_DIR}" "OLVAREN_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        "OLVAREN_HANG_SECONDS=${hang_seconds}")
    if(ARG_DISPLAY)
        olvaren_display_fixture()
        # OLVAREN_RIGS names the rigs a run has: a test that needs one of them fails when it is missing
        # (OLV_NEED_RIG in foundation/util/TestRunSupport.h) instead of skipping.
        list(APPEND env "OLVAREN_DISPLAY=1" "OLVAREN_XVFB_DIR=${OLVAREN_XVFB_DIR}" "OLVAREN_RIGS=display")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    if(ARG_DISPLAY)
        # The shared display has one keyboard focus: a program that shows windows takes it, and one that types
        # (xdotool) needs it to stay where it put it. The window programs take turns; the others run beside them.
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED olv_xvfb RESOURCE_LOCK olv_xvfb_focus)
    endif()
endfunction()

# The one Xvfb display of the build tree, shared by every DISPLAY test (and by any test that names the
# olv_xvfb fixture and passes OLVAREN_DISPLAY=1 and OLVAREN_XVFB_DIR to tools/wine-run.sh). Created once.
set(OLVAREN_XVFB_DIR ${CMAKE_BINARY_DIR}/fixtures/xvfb)
function(olvaren_display_fixture)
    get_property(done GLOBAL PROPERTY OLVAREN_XVFB_FIXTURE)
    if(done)
        return()
    endif()
    set_property(GLOBAL PROPERTY OLVAREN_XVFB_FIXTURE ON)
    add_test(NAME olvaren_xvfb_start COMMAND bash ${CMAKE_SOURCE_DIR}/tools/xvfb-fixture.sh start ${OLVAREN_XVFB_DIR})
    add_test(NAME olvaren_xvfb_stop COMMAND bash ${CMAKE_SOURCE_DIR}/tools/xvfb-fixture.sh stop ${OLVAREN_XVFB_DIR})
    set_tests_properties(olvaren_xvfb_start PROPERTIES FIXTURES_SETUP olv_xvfb)
    set_tests_properties(olvaren_xvfb_stop PROPERTIES FIXTURES_CLEANUP olv_xvfb)
endfunction()

# olvaren_benchmark(NAME [DEPS targets...] [SYSLIBS libs...]): *_bench.cpp, built but not run by ctest.
function(olvaren_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPS;SYSLIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_SYSLIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/bench)
endfunction()

# olvaren_native_tools(NAME SOURCE_DIR dir INSTALL_DIR dir TOOLS tools...): a host project of build-time
# generators (a native/ folder), built with the build machine's compiler; its tools land in INSTALL_DIR/bin.
function(olvaren_native_tools name)
    cmake_parse_arguments(ARG "" "SOURCE_DIR;INSTALL_DIR" "TOOLS" ${ARGN})
    set(byproducts)
    foreach(tool ${ARG_TOOLS})
        list(APPEND byproducts ${ARG_INSTALL_DIR}/bin/${tool})
    endforeach()
    ExternalProject_Add(${name}
        SOURCE_DIR ${ARG_SOURCE_DIR}
        BINARY_DIR ${ARG_INSTALL_DIR}/build
        INSTALL_DIR ${ARG_INSTALL_DIR}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=
            -DCMAKE_C_COMPILER=cc
            -DCMAKE_CXX_COMPILER=c++
            -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${ARG_INSTALL_DIR}
        BUILD_BYPRODUCTS ${byproducts}
        BUILD_ALWAYS ON)   # the native build is incremental; this keeps the tools in step with their sources
endfunction()

# olvaren_pty_tests(NAME PAIRS n [ONLY_PTY]): a second run of the test program NAME through the serial pty rig
# (socat pairs behind COM<i> and COM<i+4>, Source/foundation/serial/serial_pty_rig.sh), as NAME_pty... named
# after it. The plain run leaves the Pty* tests out; the rig run runs every test, or with ONLY_PTY the Pty* ones.
# Both runs use the program's one Wine prefix, whose port map the rig rewrites, so they never run together.
function(olvaren_pty_tests name)
    cmake_parse_arguments(ARG "ONLY_PTY" "PAIRS" "" ${ARGN})
    string(REGEX REPLACE "_tests$" "_pty_tests" pty_name ${name})
    set(args)
    if(ARG_ONLY_PTY)
        set(args --gtest_filter=Pty*)
    endif()
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-Pty*")
    add_test(NAME ${pty_name}
             COMMAND ${CMAKE_SOURCE_DIR}/Source/foundation/serial/serial_pty_rig.sh ${ARG_PAIRS} $<TARGET_FILE:${name}>
                     ${args})
    set(env "OLVAREN_BUILD_DIR=${CMAKE_BINARY_DIR}" "OLVAREN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    set(rigs serial)
    get_test_property(${name} FIXTURES_REQUIRED fixtures)
    if(fixtures AND "olv_xvfb" IN_LIST fixtures)
        # A program that shows windows shows them on the shared display in its rig run too.
        set(rigs serial,display)
        list(APPEND env "OLVAREN_DISPLAY=1" "OLVAREN_XVFB_DIR=${OLVAREN_XVFB_DIR}")
        set_tests_properties(${pty_name} PROPERTIES FIXTURES_REQUIRED olv_xvfb RESOURCE_LOCK olv_xvfb_focus)
    endif()
    list(APPEND env "OLVAREN_RIGS=${rigs}")
    set_tests_properties(${pty_name} PROPERTIES TIMEOUT 600 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
        ENVIRONMENT "${env}")
    # Added to the locks the program has (a window program keeps the display's focus lock).
    set_property(TEST ${name} ${pty_name} APPEND PROPERTY RESOURCE_LOCK ${name}_prefix)
endfunction()
