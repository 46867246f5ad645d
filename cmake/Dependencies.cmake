# Every outside library comes from the system (./kx deps installs them); nothing is vendored.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(CLI11 REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

if(NOT EXISTS /usr/include/concurrentqueue/concurrentqueue.h)
    message(FATAL_ERROR "moodycamel concurrentqueue not found (./kx deps installs it)")
endif()
if(NOT EXISTS /usr/include/stb/stb_image.h)
    message(FATAL_ERROR "stb not found (./kx deps installs it)")
endif()

add_library(kx_deps INTERFACE)
add_library(kx::deps ALIAS kx_deps)
target_include_directories(kx_deps SYSTEM INTERFACE /usr/include/concurrentqueue /usr/include/stb)
target_link_libraries(kx_deps INTERFACE
    Threads::Threads CURL::libcurl ZLIB::ZLIB OpenSSL::Crypto nlohmann_json::nlohmann_json
    fmt::fmt PkgConfig::XXHASH PkgConfig::FREETYPE ${CMAKE_DL_LIBS})

if(KX_TESTS)
    find_package(GTest REQUIRED)
endif()
if(KX_BENCH)
    find_package(benchmark REQUIRED)
    find_package(Boost REQUIRED)
endif()
