# What keeps the test build short on a small machine.

# Headers that most translation units of an area include, parsed once per target instead of once per file.
set(KX_COMMON_HEADERS <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <unordered_map> <vector> <fmt/format.h> <nlohmann/json.hpp>)
# The floors compile with the same flags, so they share one header.
list(GET KX_FLOOR_TARGETS 0 first_floor)
target_precompile_headers(${first_floor} PRIVATE ${KX_COMMON_HEADERS})
foreach(floor ${KX_FLOOR_TARGETS})
    if(NOT floor STREQUAL first_floor)
        target_precompile_headers(${floor} REUSE_FROM ${first_floor})
    endif()
endforeach()
# stb's SSE code wants the intrinsics headers in its own setting, not ahead of it.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/engine/render/Texture2D.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

if(KX_TESTS)
    # The test programs compile with the same flags, so they share one header; the support code, compiled
    # for libraries (-fPIC, not -fPIE), has its own.
    set(test_headers ${KX_COMMON_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    target_precompile_headers(kx_test_support_objects PRIVATE ${test_headers})
    get_property(programs GLOBAL PROPERTY KX_TEST_PROGRAMS)
    list(GET programs 0 first)
    target_precompile_headers(${first} PRIVATE ${test_headers})
    foreach(program ${programs})
        if(NOT program STREQUAL first)
            target_precompile_headers(${program} REUSE_FROM ${first})
        endif()
    endforeach()

    # Everything `ctest` runs, and nothing more: the programs, the apps they start (the script tests
    # install every app and run the demo script), the launcher's scenes and the code images, the demo
    # game's with its assets and symbols among them.
    get_property(images GLOBAL PROPERTY KX_CODE_IMAGES)
    add_custom_target(test-programs)
    add_dependencies(test-programs ${programs} ${images} kx-launcher kx-cdn kx-pack kx-paint kx-symbols kx-scenes)
    foreach(demo demo-game-assets demo-game-symbols)
        if(TARGET ${demo})
            add_dependencies(test-programs ${demo})
        endif()
    endforeach()
endif()
