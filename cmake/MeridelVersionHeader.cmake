# generated/meridel_version.h: the library's version and the versions of the libraries found at
# configure time, for `meridel --version` and the bindings. Link the INTERFACE target
# `meridel_version` and include "meridel_version.h".
#
# The header-only libraries are looked up in a directory of their own (cmake/versions), so that
# their imported targets and settings (pybind11's choice of Python finder above all) stay out of
# the directories that use them for real.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/versions ${PROJECT_BINARY_DIR}/cmake/versions)

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(MERIDEL_DEPENDENCY_EXIV2 QUIET exiv2)
endif()
if(MERIDEL_DEPENDENCY_EXIV2_VERSION)
    set(MERIDEL_EXIV2_VERSION ${MERIDEL_DEPENDENCY_EXIV2_VERSION})
else()
    set(MERIDEL_EXIV2_VERSION unknown)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/meridel_version.h.in
               ${PROJECT_BINARY_DIR}/generated/meridel_version.h @ONLY)

add_library(meridel_version INTERFACE)
target_include_directories(meridel_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
