# The files that Debian's policy asks of every package, beside the program: the copyright in
# the machine-readable format, made from LICENSE, and a compressed changelog.
set(EXTREME_ROWS_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/extreme-rows")
# The package's own revision of the upstream version.
set(EXTREME_ROWS_DEBIAN_REVISION 1)

# The licence is the text of LICENSE from its first paragraph of terms on, each line indented
# by a blank and each empty line a lone dot, as the format asks.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
string(FIND "${licence}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${licence}" ${terms_start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(EXTREME_ROWS_LICENCE " ${licence}")
configure_file(cmake/debian-copyright.in debian/copyright @ONLY)

configure_file(cmake/debian-changelog.in debian/changelog.Debian @ONLY)
add_custom_command(OUTPUT debian/changelog.Debian.gz
  COMMAND "${EXTREME_ROWS_GZIP}" -9nkf changelog.Debian
  WORKING_DIRECTORY "${PROJECT_BINARY_DIR}/debian"
  DEPENDS "${PROJECT_BINARY_DIR}/debian/changelog.Debian" VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS debian/changelog.Debian.gz)

# The package is not uploaded to Debian, so its first changelog entry has no bug to close.
file(WRITE "${PROJECT_BINARY_DIR}/debian/lintian-overrides"
  "extreme-rows: initial-upload-closes-no-bugs\n")
install(FILES "${PROJECT_BINARY_DIR}/debian/lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME extreme-rows)

install(FILES "${PROJECT_BINARY_DIR}/debian/copyright"
  "${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz" DESTINATION "${EXTREME_ROWS_DOC_DIR}")
