# The installed SDK: libkx.so with a versioned soname, the public headers (never internal/), the
# programs, the launcher's scene files, KXConfig.cmake (KX::kx, kx_add_code_image) and kx.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KX_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kx)
set(KX_SCENES_DIR ${CMAKE_INSTALL_DATADIR}/kx/scenes)
file(READ ${PROJECT_SOURCE_DIR}/src/platform/base/InterfaceVersion.h interface_header)
string(REGEX MATCH "KX_INTERFACE_VERSION ([0-9]+)" _ "${interface_header}")
set(KX_INTERFACE_VERSION ${CMAKE_MATCH_1})

function(kx_install)
    # libkx.so -> libkx.so.MAJOR -> libkx.so.MAJOR.MINOR.PATCH
    set_target_properties(kx PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                        EXPORT_NAME kx)
    # What an installed consumer needs; in the build tree it comes from kx_usage.
    target_include_directories(kx INTERFACE $<INSTALL_INTERFACE:${KX_INCLUDE_DIR}>)
    target_link_libraries(kx INTERFACE $<INSTALL_INTERFACE:nlohmann_json::nlohmann_json>
                                       $<INSTALL_INTERFACE:fmt::fmt>)
    set(pc_cflags "")
    if(KX_CHECKS)
        target_compile_definitions(kx INTERFACE $<INSTALL_INTERFACE:KX_CHECKS>)
        set(pc_cflags " -DKX_CHECKS")
    endif()
    install(TARGETS kx EXPORT KXTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

    install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ DESTINATION ${KX_INCLUDE_DIR}
            FILES_MATCHING PATTERN "*.h" PATTERN "internal" EXCLUDE)

    # The programs find libkx.so in the prefix's library folder.
    file(RELATIVE_PATH lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    foreach(program kx-pack kx-cdn kx-launcher kx-paint kx-symbols)
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${lib_from_bin}")
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/scenes/ DESTINATION ${KX_SCENES_DIR})

    set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KX)
    install(EXPORT KXTargets NAMESPACE KX:: DESTINATION ${cmake_dir})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/install/KXConfig.cmake.in
                                  ${PROJECT_BINARY_DIR}/install/KXConfig.cmake
                                  INSTALL_DESTINATION ${cmake_dir} PATH_VARS CMAKE_INSTALL_BINDIR)
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/KXConfigVersion.cmake
                                     COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/install/KXConfig.cmake ${PROJECT_BINARY_DIR}/install/KXConfigVersion.cmake
                  ${PROJECT_SOURCE_DIR}/cmake/CodeImages.cmake
            DESTINATION ${cmake_dir})

    set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    file(RELATIVE_PATH KX_PC_PREFIX_FROM_PC ${CMAKE_INSTALL_PREFIX}/${pc_dir} ${CMAKE_INSTALL_PREFIX})
    string(REGEX REPLACE "/$" "" KX_PC_PREFIX_FROM_PC "${KX_PC_PREFIX_FROM_PC}")
    set(KX_PC_CFLAGS "${pc_cflags}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/install/kx.pc.in ${PROJECT_BINARY_DIR}/install/kx.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/install/kx.pc DESTINATION ${pc_dir})
endfunction()
