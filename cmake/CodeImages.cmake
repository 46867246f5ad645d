# Hot-update code images: shared libraries that link against libkx and are loaded from their bytes.
# Each lands in <build>/images/ as NAME.dll (stripped of debug sections) and NAME.pdb (the separate debug
# file), away from every library search path, so an image is never found on disk by its name.
# The same file is installed with KXConfig.cmake, so a game built against an installed KX uses it as is.
function(kx_add_code_image name)
    cmake_parse_arguments(IMAGE "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} SHARED ${IMAGE_SOURCES})
    set_property(GLOBAL APPEND PROPERTY KX_CODE_IMAGES ${name})
    target_link_libraries(${name} PRIVATE KX::kx ${IMAGE_LINKS})
    set(dir ${PROJECT_BINARY_DIR}/images)
    set_target_properties(${name} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${dir}/lib
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        SKIP_BUILD_RPATH ON)
    target_compile_options(${name} PRIVATE -g)
    # Every symbol resolved at link time, so a missing Bind or libkx symbol fails the build, not the load;
    # clang leaves the sanitizer runtimes out of shared libraries, to be found in the program.
    if(NOT (KX_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
        target_link_options(${name} PRIVATE -Wl,-z,defs)
    endif()
    # KX's own warning rules, where this is KX's own build.
    if(COMMAND kx_warnings)
        kx_warnings(${name})
    endif()
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${name}> ${dir}/${name}.pdb
        COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:${name}> ${dir}/${name}.dll
        VERBATIM)
endfunction()
