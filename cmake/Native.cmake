# The native sanitizer build of the portable core (native/) and its fuzz targets, run by ctest.
include(ExternalProject)

set(OLVAREN_NATIVE_DIR ${CMAKE_BINARY_DIR}/native/core)
set(OLVAREN_FUZZ_SECONDS 4 CACHE STRING "Seconds each fuzz target runs in the test suite (make fuzz runs longer)")
set(OLVAREN_FUZZ_RUN ${CMAKE_SOURCE_DIR}/tools/fuzz.sh)

ExternalProject_Add(olv_native_core
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/native
    BINARY_DIR ${OLVAREN_NATIVE_DIR}/build
    INSTALL_DIR ${OLVAREN_NATIVE_DIR}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=
        -DCMAKE_C_COMPILER=clang
        -DCMAKE_CXX_COMPILER=clang++
        -DCMAKE_INSTALL_PREFIX=${OLVAREN_NATIVE_DIR}
        -DOLVAREN_GENERATED_DIR=${CMAKE_BINARY_DIR}/generated
        -DOLVAREN_DATA_FILE=${CMAKE_BINARY_DIR}/bin/KovData.bin
    BUILD_ALWAYS ON)   # incremental; keeps the targets in step with the sources they fuzz
# The character maps' and the display rows' generated tables come from the cross build.
add_dependencies(olv_native_core olv_charmap_data olv_display_data)

# One test per target of native/FuzzTargets.cmake: its seed corpus first, then new inputs for a few seconds.
# A crash, a leak or a sanitizer report fails it; the input that did it is kept under native/core/fuzz/NAME.
set(OLVAREN_FUZZ_LIST ${OLVAREN_NATIVE_DIR}/fuzz-targets.txt)
file(WRITE ${OLVAREN_FUZZ_LIST} "")
function(olvaren_fuzz name source)
    string(REGEX REPLACE "\\.cpp$" "" corpus ${OLVAREN_SOURCE_ROOT}/${source})
    set(binary ${OLVAREN_NATIVE_DIR}/bin/fuzz_${name})
    file(APPEND ${OLVAREN_FUZZ_LIST} "${name} ${binary} ${corpus}\n")
    add_test(NAME olv_fuzz_${name}
        COMMAND bash ${OLVAREN_FUZZ_RUN} run ${name} ${binary} ${corpus} ${OLVAREN_NATIVE_DIR}/fuzz
                ${OLVAREN_FUZZ_SECONDS})
    set_tests_properties(olv_fuzz_${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()
include(${CMAKE_SOURCE_DIR}/native/FuzzTargets.cmake)

# Our ANSI screen against the reference terminal: vttest-like and random streams, with the allow-list of
# intended differences (tools/ansi-reference.sh runs it optimised, with more streams, and the benchmark).
add_test(NAME olv_ansi_reference_compare COMMAND ${OLVAREN_NATIVE_DIR}/bin/ansi_vterm_compare 300)
set_tests_properties(olv_ansi_reference_compare PROPERTIES TIMEOUT 300)

# Portable code stays free of the platform headers: tools/platform-files.txt names the files that may use
# them. The second test feeds the checker a tree with planted offences, so a checker that finds nothing fails.
add_test(NAME olv_platform_includes
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/platform_includes.py ${OLVAREN_SOURCE_ROOT})
set(include_fixture ${CMAKE_SOURCE_DIR}/tools/testdata/platform_includes)
add_test(NAME olv_platform_includes_finds_offences
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/platform_includes.py ${include_fixture} ${include_fixture}/rules.txt)
set_tests_properties(olv_platform_includes_finds_offences PROPERTIES
    PASS_REGULAR_EXPRESSION "portable/Parser.cpp:3: includes Windows.h[^\n]*\nui/display/Row.h:1: includes winsock2.h"
    FAIL_REGULAR_EXPRESSION "osl/|ui/Window|Parser.h")

# The floors of the source folders: tools/folder-layers.txt says which folders each may include, so no folder
# includes one above it and no two include each other. The second test plants an offence and a circle.
add_test(NAME olv_folder_layers
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/folder_layers.py ${OLVAREN_SOURCE_ROOT})
set(layers_fixture ${CMAKE_SOURCE_DIR}/tools/testdata/folder_layers)
add_test(NAME olv_folder_layers_finds_offences
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/folder_layers.py ${layers_fixture} ${layers_fixture}/layers.txt)
set_tests_properties(olv_folder_layers_finds_offences PROPERTIES
    PASS_REGULAR_EXPRESSION "stray/Thing.h: its folder stray has no line[^\n]*\nbase/Reach.cpp:2: base includes top/Shell.h of top[^\n]*\nfolders that include one another in a circle: base, middle, top"
    FAIL_REGULAR_EXPRESSION "middle/Model.h|top/Shell.h:|top/inner")
