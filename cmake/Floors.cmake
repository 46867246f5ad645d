# The floors of docs/layers.md as libraries. Every include is written from src/ ("platform/zip/Gzip.h"),
# so a floor's sources are compiled against an include root of its own instead of src/: a folder of links
# in the build tree (<build>/floors/NAME) to its own folders and to those of the floors it stands on, and
# nothing else. An include of a floor above, or of a peer, is then a missing file. The order inside a
# floor (engine/time -> engine/log -> ...) and unit cycles stay with check-include-layers.
#
# Each floor is an object library linking the floors below it; libkx.so and kx_static are made of all of
# them. Sources are found by folder, so a new file in a floor's folder needs no edit here.

set(KX_FLOORS_DIR ${PROJECT_BINARY_DIR}/floors)

# What every floor's code is compiled with and passes on to what links it.
add_library(kx_floor_common INTERFACE)
target_link_libraries(kx_floor_common INTERFACE kx::deps)
# libdw names the frames of native crashes; the apps and tests linking the objects need it as well.
if(KX_DEVICE_SYMBOLS)
    target_link_libraries(kx_floor_common INTERFACE PkgConfig::LIBDW)
endif()
if(KX_CHECKS)
    target_compile_definitions(kx_floor_common INTERFACE KX_CHECKS)
endif()

# kx_floor(NAME FOLDERS src-folders... [BELOW floors...]) -> object library kx_floor_NAME
function(kx_floor name)
    cmake_parse_arguments(FLOOR "" "" "FOLDERS;BELOW" ${ARGN})
    set(visible ${FLOOR_FOLDERS})
    foreach(below ${FLOOR_BELOW})
        list(APPEND visible ${KX_FLOOR_${below}_FOLDERS})
    endforeach()
    list(REMOVE_DUPLICATES visible)
    set(KX_FLOOR_${name}_FOLDERS ${visible} PARENT_SCOPE)
    set_property(GLOBAL APPEND PROPERTY KX_FLOOR_FOLDERS ${FLOOR_FOLDERS})

    set(root ${KX_FLOORS_DIR}/${name})
    file(REMOVE_RECURSE ${root})
    foreach(folder ${visible})
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()

    set(sources "")
    foreach(folder ${FLOOR_FOLDERS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    set(target kx_floor_${name})
    add_library(${target} OBJECT ${sources})
    target_include_directories(${target} PRIVATE ${root})
    if(FLOOR_BELOW)
        list(TRANSFORM FLOOR_BELOW PREPEND kx_floor_ OUTPUT_VARIABLE lower)
        target_link_libraries(${target} PUBLIC ${lower})
    else()
        target_link_libraries(${target} PUBLIC kx_floor_common)
    endif()
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Calls inside the library need not go through the symbol table: nothing interposes our own functions.
    # Headers read through the links keep their place in src/ in __FILE__ and debug info.
    target_compile_options(${target} PRIVATE -fno-semantic-interposition
        -ffile-prefix-map=${root}=${PROJECT_SOURCE_DIR}/src)
    kx_warnings(${target})
    set_property(GLOBAL APPEND PROPERTY KX_FLOOR_TARGETS ${target})
endfunction()

# A folder of src/ that no floor holds would be compiled by none: say so instead.
function(kx_check_floor_folders)
    get_property(folders GLOBAL PROPERTY KX_FLOOR_FOLDERS)
    file(GLOB tops LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
        ${PROJECT_SOURCE_DIR}/src/* ${PROJECT_SOURCE_DIR}/src/platform/* ${PROJECT_SOURCE_DIR}/src/framework/*)
    foreach(top ${tops})
        if(top STREQUAL "platform" OR top STREQUAL "framework")
            continue()
        endif()
        string(REGEX REPLACE "/.*" "" first ${top})
        if(NOT (top IN_LIST folders OR first IN_LIST folders))
            message(FATAL_ERROR "src/${top} is on no floor: add it to cmake/Floors.cmake and docs/layers.md")
        endif()
    endforeach()
endfunction()

# Lowest first, as in docs/layers.md.
kx_floor(platform_base FOLDERS platform/base platform/zip platform/json)
kx_floor(engine FOLDERS platform/engine BELOW platform_base)
kx_floor(platform_services FOLDERS platform/nrbf platform/packages platform/tween platform/hotupdate BELOW engine)
# The services stand side by side: none sees another.
kx_floor(framework FOLDERS framework BELOW platform_services)
kx_floor(crash FOLDERS crash BELOW platform_services)
kx_floor(packaging FOLDERS packaging BELOW platform_services)
kx_floor(sdk FOLDERS sdk BELOW platform_services)
kx_floor(launcher FOLDERS launcher BELOW framework crash packaging sdk)
kx_check_floor_folders()
get_property(KX_FLOOR_TARGETS GLOBAL PROPERTY KX_FLOOR_TARGETS)

# What the apps, tests and game images built in this tree compile with: every header, from src/.
add_library(kx_usage INTERFACE)
target_include_directories(kx_usage INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kx_usage INTERFACE kx_floor_common)

# A planted include from a floor to one above it, or to a peer, must fail to compile with the floor's
# include set, and one of its own or a lower floor's must compile (tests/floors/planted_include.cmake).
function(kx_add_floor_tests)
    foreach(target ${KX_FLOOR_TARGETS})
        set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
        set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
        file(GENERATE OUTPUT ${KX_FLOORS_DIR}/${target}.rsp CONTENT
            "-I$<JOIN:$<REMOVE_DUPLICATES:${includes}>,\n-I>\n$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>\n>")
    endforeach()
    add_test(NAME test-floors-planted-include COMMAND ${CMAKE_COMMAND}
        -DCOMPILER=${CMAKE_CXX_COMPILER} -DSOURCE=${PROJECT_SOURCE_DIR} -DFLOORS=${KX_FLOORS_DIR}
        -P ${PROJECT_SOURCE_DIR}/tests/floors/planted_include.cmake)
endfunction()
