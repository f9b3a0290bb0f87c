# Debian packages, one per install component (`cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr, so that the libraries land in the multiarch directory):
#   libmeridel1    the four shared libraries
#   libmeridel-dev headers, .so links, CMake package, pkg-config files
#   meridel-tools  the meridel tool and its man page
#   python3-meridel the Python module, when it is built
# Run-time dependencies (libc6, libstdc++6, libexiv2-27, libexpat1, zlib1g, ...) come from dpkg-shlibdeps; the
# packages' dependencies on each other are exact versions.
if(NOT MERIDEL_BUILD_SHARED)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME meridel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Meridel")
set(CPACK_PACKAGE_CONTACT "Meridel maintainers <maintainers@meridel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
if(TARGET meridel_python)
    list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libmeridel-files needs libmeridel-host, which is in the same package: dpkg-shlibdeps finds it
# in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/files)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libmeridel1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Meridel metadata policy library\n The policy library, the reference host, the file hosts for photos and movies and the record decoders.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmeridel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Meridel metadata policy library - development files\n Headers, CMake package and pkg-config files.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME meridel-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
# The tool may link the installed libraries or carry them statically; depending on the library
# package keeps it right either way.
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
# Named time zones (geotag and set --tz) are read from the system's zone database at run time.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "tzdata")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "Meridel metadata policy library - command-line tool\n The meridel tool: the policy's operations on photos, movies and fixtures.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-meridel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Meridel metadata policy library - Python module\n The meridel module for scripts and notebooks.")

include(CPack)
