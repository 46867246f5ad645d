# Plants one include into a floor and compiles it with the floor's own include set (<build>/floors/
# kx_floor_NAME.rsp, written by the build): a header of a floor above, or of a peer, must fail as a missing
# file; one of the floor itself or of a floor below must compile.
# Usage: cmake -DCOMPILER=c++ -DSOURCE=<source folder> -DFLOORS=<build>/floors -P planted_include.cmake

# floor, folder of src/ whose header is included, whether it compiles
set(cases
    "platform_base|platform/base|yes"
    "platform_base|platform/engine/core|no"
    "engine|platform/zip|yes"
    "engine|platform/packages|no"
    "platform_services|platform/engine/core|yes"
    "platform_services|framework/core|no"
    "framework|platform/packages|yes"
    "framework|sdk|no"
    "crash|framework/core|no"
    "packaging|crash|no"
    "sdk|launcher|no"
    "launcher|sdk|yes"
    "launcher|framework/ui|yes")

set(work ${FLOORS}/planted)
file(MAKE_DIRECTORY ${work})
set(failures 0)
foreach(case ${cases})
    string(REPLACE "|" ";" case ${case})
    list(GET case 0 floor)
    list(GET case 1 folder)
    list(GET case 2 compiles)
    # Any public header of the folder will do; the first one by name.
    file(GLOB headers RELATIVE ${SOURCE}/src ${SOURCE}/src/${folder}/*.h)
    list(SORT headers)
    list(GET headers 0 header)
    string(REPLACE "/" "-" stem "${floor}-${folder}")
    set(planted ${work}/${stem}.cpp)
    file(WRITE ${planted} "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} @${FLOORS}/kx_floor_${floor}.rsp -std=c++20 -fsyntax-only ${planted}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX MATCH "${header}'?:? (No such file|file not found)" missing "${output}")
    if(compiles STREQUAL "yes" AND NOT status EQUAL 0)
        message("${floor} including ${header} does not compile, but it may:\n${output}")
        math(EXPR failures "${failures} + 1")
    elseif(compiles STREQUAL "no" AND (status EQUAL 0 OR NOT missing))
        message("${floor} including ${header} is not refused as a missing file:\n${output}")
        math(EXPR failures "${failures} + 1")
    else()
        message("${floor} including ${header}: ${compiles}")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "floor includes: ${failures} case(s) wrong")
endif()
