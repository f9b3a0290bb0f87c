# What `cmake --install` puts where, by component:
#   runtime  the shared libraries libmeridel, libmeridel-host, libmeridel-files, libmeridel-records
#            (package libmeridel1)
#   dev      headers, the unversioned .so links, the CMake package and pkg-config files
#            (package libmeridel-dev)
#   tools    the meridel tool and its man page (package meridel-tools)
#   python   the Python module, when python/ makes the target meridel_python
# Only the shared libraries are installed; the static ones exist for the build's own tests and
# tools.
if(NOT MERIDEL_BUILD_SHARED)
    return()
endif()

include(CMakePackageConfigHelpers)

set(MERIDEL_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Meridel CACHE STRING
    "Where MeridelConfig.cmake is installed (relative to the prefix)")
set(MERIDEL_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
    "Where the Python module is installed (relative to the prefix)")

install(TARGETS meridel meridel_host_shared meridel_files_shared meridel_records_shared
        EXPORT MeridelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)

# include/meridel/records comes with the other public headers (libmeridel-records).
foreach(headers include/meridel host/include/meridel_host files/include/meridel_files)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
            COMPONENT dev FILES_MATCHING PATTERN "*.h")
endforeach()

# CMake package: find_package(Meridel 1.0 CONFIG) gives Meridel::meridel, Meridel::host,
# Meridel::files and Meridel::records; any 1.x satisfies a request for 1.y with y <= x.
install(EXPORT MeridelTargets NAMESPACE Meridel:: DESTINATION ${MERIDEL_CMAKE_INSTALL_DIR}
        COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MeridelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cmake/MeridelConfig.cmake
                              INSTALL_DESTINATION ${MERIDEL_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/MeridelConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/MeridelConfig.cmake
              ${PROJECT_BINARY_DIR}/cmake/MeridelConfigVersion.cmake
        DESTINATION ${MERIDEL_CMAKE_INSTALL_DIR} COMPONENT dev)

# pkg-config files, written at install time so that they name the prefix actually installed
# into (`cmake --install --prefix DIR` included).
set(MERIDEL_PC_NAMES meridel meridel-host meridel-files meridel-records)
set(pc_code "")
foreach(name ${MERIDEL_PC_NAMES})
    string(APPEND pc_code
        "configure_file(\"${CMAKE_CURRENT_LIST_DIR}/${name}.pc.in\" "
        "\"${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc\" @ONLY)\n")
endforeach()
# An absolute CMAKE_INSTALL_LIBDIR or CMAKE_INSTALL_INCLUDEDIR is written as it is.
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
install(CODE "
    set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(PC_LIBDIR [[${pc_LIBDIR}]])
    set(PC_INCLUDEDIR [[${pc_INCLUDEDIR}]])
    set(PC_VERSION \"${PROJECT_VERSION}\")
    set(PC_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
    ${pc_code}" COMPONENT dev)
foreach(name ${MERIDEL_PC_NAMES})
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/docs/abi-policy.md ${PROJECT_SOURCE_DIR}/docs/integrating.md
              ${PROJECT_SOURCE_DIR}/docs/host.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libmeridel-dev COMPONENT dev)

# The tool and its man page (tools/ makes meridel_tool; docs/meridel.1 comes with it).
if(TARGET meridel_tool)
    install(TARGETS meridel_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/meridel.1)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/meridel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT tools)
endif()

# The Python module: python/CMakeLists.txt makes the extension target meridel_python; files it
# adds beside the extension go to MERIDEL_PYTHON_INSTALL_DIR with COMPONENT python.
if(TARGET meridel_python)
    install(TARGETS meridel_python LIBRARY DESTINATION ${MERIDEL_PYTHON_INSTALL_DIR}
            COMPONENT python)
endif()
