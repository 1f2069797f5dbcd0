# Run by cpack once it has made a package: what cpack leaves to the file system (the order of a
# .tar.gz's or a .zip's members, the modes of a .deb's) is made the same on every machine.
find_program(EXTREME_ROWS_PYTHON NAMES python3)
if(NOT EXTREME_ROWS_PYTHON)
  message(FATAL_ERROR "python3 is needed to make the ${CPACK_GENERATOR} package reproducible")
endif()
if(CPACK_INCLUDE_TOPLEVEL_DIRECTORY)
  set(top "${CPACK_PACKAGE_FILE_NAME}")
else()
  set(top "")
endif()
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND "${EXTREME_ROWS_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/reproducible_package.py"
      "${archive}" "${CPACK_TEMPORARY_DIRECTORY}" "${top}" "$ENV{SOURCE_DATE_EPOCH}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
