# Third-party pieces: GoogleTest from the machine's sources, zlib for mingw, cross-built OpenSSL libcrypto.

# GoogleTest, built with the cross compiler.
set(OLVAREN_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${OLVAREN_GTEST_SRC} ${CMAKE_BINARY_DIR}/obj/googletest EXCLUDE_FROM_ALL)
add_library(olv_gtest_main INTERFACE)
target_link_libraries(olv_gtest_main INTERFACE gmock gtest gtest_main)
# Every test program ends with a failing code when one of its threads crashes.
target_sources(olv_gtest_main INTERFACE ${CMAKE_SOURCE_DIR}/cmake/TestCrashExit.cpp)
# ... and prints where a std::system_error was thrown (see TestCrashExit.cpp).
target_link_options(olv_gtest_main INTERFACE -Wl,--wrap=__cxa_throw)

# zlib (libz-mingw-w64-dev)
find_library(OLVAREN_ZLIB NAMES libz.a z PATHS /usr/i686-w64-mingw32/lib NO_DEFAULT_PATH)
add_library(olv_zlib INTERFACE)
if(OLVAREN_ZLIB)
    target_link_libraries(olv_zlib INTERFACE ${OLVAREN_ZLIB})
else()
    message(WARNING "zlib for mingw not found; run tools/setup.sh")
endif()

# OpenSSL libcrypto (tools/setup.sh cross-builds it once into the cache)
set(OLVAREN_OPENSSL_DIR ${OLVAREN_CACHE_DIR}/openssl-mingw32)
add_library(olv_libcrypto INTERFACE)
if(EXISTS ${OLVAREN_OPENSSL_DIR}/lib/libcrypto.a)
    target_include_directories(olv_libcrypto INTERFACE ${OLVAREN_OPENSSL_DIR}/include)
    target_link_libraries(olv_libcrypto INTERFACE ${OLVAREN_OPENSSL_DIR}/lib/libcrypto.a
        ws2_32 crypt32 user32 advapi32 bcrypt)
else()
    message(WARNING "cross-built OpenSSL not found in ${OLVAREN_OPENSSL_DIR}; run tools/setup.sh")
endif()
