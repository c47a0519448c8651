# Run at install time (cmake --install, cpack), when the prefix is known: the desktop entry
# names the installed program by its full path, so that it starts whether or not the prefix's
# bin/ is on the PATH, and works in the installed description file's folder.
# Set beforehand: LORVAK_ENTRY_IN, LORVAK_ENTRY_OUT, LORVAK_BIN_SUBDIR, LORVAK_SHARE_SUBDIR,
# LORVAK_APPLICATIONS_SUBDIR.
set(LORVAK_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${LORVAK_SHARE_SUBDIR}")
set(program "${CMAKE_INSTALL_PREFIX}/${LORVAK_BIN_SUBDIR}/lorvak")
# The entry's quoting rules: a path with a reserved character goes in double quotes, in which
# ", `, $ and \ take a backslash.
if(program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
endif()
set(LORVAK_EXEC "${program}")
configure_file("${LORVAK_ENTRY_IN}" "${LORVAK_ENTRY_OUT}" @ONLY)
file(INSTALL "${LORVAK_ENTRY_OUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${LORVAK_APPLICATIONS_SUBDIR}")
