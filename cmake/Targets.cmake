# Targets are found by folder, so a new app, test area, benchmark or fuzz target needs no edit here.

function(kx_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)
endfunction()

# apps/NAME/*.cpp -> kx-NAME
function(kx_add_apps)
    file(GLOB app_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/apps/*)
    foreach(dir ${app_dirs})
        file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
        if(sources)
            get_filename_component(name ${dir} NAME)
            add_executable(kx-${name} ${sources})
            target_link_libraries(kx-${name} PRIVATE kx CLI11::CLI11 PkgConfig::HTTPLIB)
            # What `--version` prints.
            target_compile_definitions(kx-${name} PRIVATE KX_VERSION="${PROJECT_VERSION}")
            set_target_properties(kx-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
            kx_warnings(kx-${name})
        endif()
    endforeach()
endfunction()

# Code shared by the tests, benchmarks and fuzz targets lives in tests/support and is included as
# "support/Name.h". The headers need only libkx; the sources (fixtures) need GoogleTest too.
function(kx_add_shared_test_code)
    add_library(kx_test_shared INTERFACE)
    target_include_directories(kx_test_shared INTERFACE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(kx_test_shared INTERFACE kx_static)
    # The same on libkx.so, for the programs that load hot-update images (below).
    add_library(kx_test_shared_library INTERFACE)
    target_include_directories(kx_test_shared_library INTERFACE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(kx_test_shared_library INTERFACE kx)
endfunction()

# Programs that load hot-update images run on libkx.so, as the app does: an image links the shared
# library, and a static copy of the framework inside the program would not be the one the image uses.
set(KX_ON_SHARED_LIBRARY test-platform-hotupdate test-launcher-entry bench-CodeImageLoad)

# One test program per source area: tests/a/b/*.cpp -> test-a-b, registered with CTest.
function(kx_add_tests)
    file(GLOB_RECURSE support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
    # Linked whole into every test program: a failed debug check fails the running test.
    set(check_failures ${PROJECT_SOURCE_DIR}/tests/support/CheckFailures.cpp)
    list(REMOVE_ITEM support ${check_failures})
    add_library(kx_test_checks OBJECT ${check_failures})
    target_link_libraries(kx_test_checks PRIVATE kx_test_shared GTest::gtest)
    kx_warnings(kx_test_checks)
    add_library(kx_test_checks_library OBJECT ${check_failures})
    target_link_libraries(kx_test_checks_library PRIVATE kx_test_shared_library GTest::gtest)
    kx_warnings(kx_test_checks_library)
    # The support code compiles the same for both, so it is compiled once and archived twice.
    add_library(kx_test_support_objects OBJECT ${support})
    target_link_libraries(kx_test_support_objects PUBLIC kx_test_shared GTest::gtest GTest::gmock PkgConfig::HTTPLIB)
    target_compile_definitions(kx_test_support_objects PUBLIC
        KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    kx_warnings(kx_test_support_objects)
    add_library(kx_test_support STATIC $<TARGET_OBJECTS:kx_test_support_objects>)
    target_link_libraries(kx_test_support PUBLIC kx_test_shared GTest::gtest GTest::gmock PkgConfig::HTTPLIB)
    target_compile_definitions(kx_test_support PUBLIC
        KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_library(kx_test_support_library STATIC $<TARGET_OBJECTS:kx_test_support_objects>)
    target_link_libraries(kx_test_support_library PUBLIC
        kx_test_shared_library GTest::gtest GTest::gmock PkgConfig::HTTPLIB)
    target_compile_definitions(kx_test_support_library PUBLIC
        KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KX_BINARY_DIR="${PROJECT_BINARY_DIR}")

    file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.cpp)
    set(dirs "")
    foreach(file ${all_tests})
        get_filename_component(dir ${file} DIRECTORY)
        list(APPEND dirs ${dir})
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    foreach(dir ${dirs})
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
        if(rel MATCHES "^(support|fixtures)(/|$)")
            continue()
        endif()
        string(REPLACE "/" "-" name "test-${rel}")
        file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
        add_executable(${name} ${sources})
        if(name IN_LIST KX_ON_SHARED_LIBRARY)
            target_link_libraries(${name} PRIVATE kx_test_support_library kx_test_checks_library GTest::gtest_main)
        else()
            target_link_libraries(${name} PRIVATE kx_test_support kx_test_checks GTest::gtest_main)
        endif()
        kx_warnings(${name})
        set_property(GLOBAL APPEND PROPERTY KX_TEST_PROGRAMS ${name})
        add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
        set_tests_properties(${name} PROPERTIES TIMEOUT 900
            ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
    endforeach()
endfunction()

# bench/NAME.cpp -> bench-NAME
function(kx_add_benchmarks)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
    foreach(file ${sources})
        get_filename_component(name ${file} NAME_WE)
        add_executable(bench-${name} ${file})
        set(base kx_test_shared)
        if(bench-${name} IN_LIST KX_ON_SHARED_LIBRARY)
            set(base kx_test_shared_library)
        endif()
        target_link_libraries(bench-${name} PRIVATE ${base} benchmark::benchmark PkgConfig::HTTPLIB Boost::headers
                                                   simdjson::simdjson)
        # Benchmarks read the tests' fixtures and the test-built code images.
        target_compile_definitions(bench-${name} PRIVATE KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                        KX_BENCH_IMAGES="${PROJECT_BINARY_DIR}/images")
        set_target_properties(bench-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
        kx_warnings(bench-${name})
    endforeach()
endfunction()

# fuzz/NAME.cpp -> fuzz-NAME (libFuzzer)
function(kx_add_fuzz_targets)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
    foreach(file ${sources})
        get_filename_component(name ${file} NAME_WE)
        add_executable(fuzz-${name} ${file})
        target_compile_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(fuzz-${name} PRIVATE kx_test_shared)
        set_target_properties(fuzz-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
        kx_warnings(fuzz-${name})
    endforeach()
endfunction()

# The house rules that are checked on the sources themselves: scripts/check/NAME.py -> check-NAME.
function(kx_add_checks)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    file(GLOB checks CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/check/*.py)
    foreach(file ${checks})
        get_filename_component(name ${file} NAME_WE)
        string(REPLACE "_" "-" name "check-${name}")
        set(arguments ${PROJECT_SOURCE_DIR})
        # The public headers are also compiled one by one, as an installed KX's user would include them.
        if(name STREQUAL "check-public-headers")
            list(APPEND arguments --compiler ${CMAKE_CXX_COMPILER})
        endif()
        # The host's interpreter, also in a cross build: the checks read sources, not the target.
        add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${file} ${arguments})
    endforeach()
endfunction()

# Tests that drive the installed SDK or the demo script end to end: tests/scripts/NAME.sh -> test-NAME,
# run with the source and the build folder.
function(kx_add_script_tests)
    file(GLOB scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/scripts/*.sh)
    foreach(file ${scripts})
        get_filename_component(name ${file} NAME_WE)
        string(REPLACE "_" "-" name "test-${name}")
        # The new-game steps build the starter with the host's compiler against the installed SDK; a
        # cross build's SDK is the target's, so they run in native builds only.
        if(CMAKE_CROSSCOMPILING AND name STREQUAL "test-new-game")
            continue()
        endif()
        add_test(NAME ${name} COMMAND bash ${file} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
        set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    endforeach()
endfunction()
