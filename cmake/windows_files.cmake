# The text files of the Windows package, with CR LF line ends: the licence, and the user's
# guide CZYTAJ.txt, which is the README's Polish section as plain text.
configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

file(READ README.md readme)
string(FIND "${readme}" "## Dla uzytkownika\n" guide_start)
if(guide_start EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"## Dla uzytkownika\" for CZYTAJ.txt")
endif()
math(EXPR guide_start "${guide_start} + 19")
string(SUBSTRING "${readme}" ${guide_start} -1 guide)
string(FIND "${guide}" "\n## " guide_end)
string(SUBSTRING "${guide}" 0 ${guide_end} guide)
string(REPLACE "`" "" guide "${guide}")
string(STRIP "${guide}" guide)
set(EXTREME_ROWS_GUIDE "extreme_rows ${PROJECT_VERSION}\n\n${guide}\n")
file(CONFIGURE OUTPUT CZYTAJ.txt.lf CONTENT "@EXTREME_ROWS_GUIDE@" @ONLY)
configure_file("${PROJECT_BINARY_DIR}/CZYTAJ.txt.lf" CZYTAJ.txt @ONLY NEWLINE_STYLE CRLF)
