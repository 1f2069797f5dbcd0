# Packages: a .deb for Linux (its dependencies found by dpkg-shlibdeps), a .zip for Windows.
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
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${EXTREME_ROWS_DEBIAN_REVISION})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${EXTREME_ROWS_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The summary above is the first line; this is the extended description after it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "extreme_rows reads the file liczby.txt in the current directory, looks at its
first 1000 numbers and prints, in Polish, the row of the smallest and the row
of the largest. The numbers may be of any length: they are compared as strings,
the shorter first and then byte by byte, so nothing is ever converted or
rounded. Ties go to the earliest row.")
endif()
include(CPack)
