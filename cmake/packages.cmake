# Packages: a .deb for Linux (its dependencies found by dpkg-shlibdeps), a .zip for Windows, and
# a .tar.gz of the fully static program for any Linux.
set(CPACK_PACKAGE_NAME extreme-rows)
set(CPACK_PACKAGE_VENDOR "${EXTREME_ROWS_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${EXTREME_ROWS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(EXTREME_ROWS_FULLY_STATIC OR (CMAKE_CROSSCOMPILING AND
       NOT DEFINED EXTREME_ROWS_DEBIAN_ARCHITECTURE))
  # The fully static program, or what a cross build installs for a machine that no .deb is
  # made for.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "extreme_rows-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  # Debian's synopsis is a noun phrase that starts in lower case.
  string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
  string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)
  string(TOLOWER "${first}" first)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${first}${rest}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${EXTREME_ROWS_DEBIAN_REVISION})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${EXTREME_ROWS_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(DEFINED EXTREME_ROWS_DEBIAN_ARCHITECTURE)
    # A cross build: the package is for the target, and dpkg-shlibdeps looks up its libraries
    # among the target's, which dpkg's multiarch support installs (libc6:arm64 and the like).
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${EXTREME_ROWS_DEBIAN_ARCHITECTURE})
    set(EXTREME_ROWS_CPACK_HOST_ARCH "set(ENV{DEB_HOST_ARCH} ${EXTREME_ROWS_DEBIAN_ARCHITECTURE})")
  endif()
  # The summary above is the first line; this is the extended description after it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "extreme_rows reads the file liczby.txt in the current directory, looks at its
first 1000 numbers and prints, in Polish, the row of the smallest and the row
of the largest. The numbers may be of any length: they are compared as strings,
the shorter first and then byte by byte, so nothing is ever converted or
rounded. Ties go to the earliest row.")
endif()
# The same bytes from the same sources, whoever packs them and under any umask: every time that
# an archive records is the release's, unless a packager's SOURCE_DATE_EPOCH says otherwise, and
# every directory is 0755, as install(FILES) and install(TARGETS) already give 0644 and 0755.
set(directory_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${directory_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${directory_permissions})
configure_file(cmake/cpack_project.cmake.in cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/cpack_project.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack_staged_tree.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack_package_made.cmake")
include(CPack)
