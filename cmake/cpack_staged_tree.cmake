# Run by cpack once the files are staged, before it packs them: every directory 0755, as the
# umask of the build would otherwise have made it, so that no package depends on that umask.
# The files themselves are installed with modes of their own (0644, and 0755 for the program).
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
  OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
