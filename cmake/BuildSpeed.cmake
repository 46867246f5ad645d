# What keeps the test build short on a small machine.

# Headers that most translation units of an area include, parsed once per target instead of once per file.
set(KX_COMMON_HEADERS <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <unordered_map> <vector> <fmt/format.h> <nlohmann/json.hpp>)
# Targets compiled with the same flags share one precompiled header, built for the first of them.
function(kx_share_precompiled_headers targets)
    list(GET targets 0 first)
    target_precompile_headers(${first} PRIVATE ${ARGN})
    foreach(target ${targets})
        if(NOT target STREQUAL first)
            target_precompile_headers(${target} REUSE_FROM ${first})
        endif()
    endforeach()
endfunction()

kx_share_precompiled_headers("${KX_FLOOR_TARGETS}" ${KX_COMMON_HEADERS})
# stb's SSE code wants the intrinsics headers in its own setting, not ahead of it.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/engine/render/Texture2D.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

if(KX_TESTS)
    # The test programs compile with the same flags, so they share one header; the support code, compiled
    # for libraries (-fPIC, not -fPIE), has its own.
    set(test_headers ${KX_COMMON_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    target_precompile_headers(kx_test_support_objects PRIVATE ${test_headers})
    get_property(programs GLOBAL PROPERTY KX_TEST_PROGRAMS)
    kx_share_precompiled_headers("${programs}" ${test_headers})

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
