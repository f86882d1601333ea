# Writes the desktop entry at install time (install(CODE) sets SOURCE,
# OUTPUT and BINDIR, the configured program folder, relative to the prefix
# or absolute), naming the program where this install puts it: the prefix
# is the install's own, which `cmake --install --prefix` may have changed.
if(IS_ABSOLUTE "${BINDIR}")
  set(program "${BINDIR}/codedemo")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${BINDIR}/codedemo")
endif()
# freedesktop.org Desktop Entry (version 1.5), "The Exec key": an argument holding a
# reserved character is quoted, with ", `, $ and \ escaped inside the
# quotes, and a literal % is %%; then, as for every string value ("Possible
# value types"), each backslash is doubled.
set(exec "${program}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" CODEDEMO_EXEC "${exec}")
string(REPLACE "\\" "\\\\" CODEDEMO_TRYEXEC "${program}")
configure_file("${SOURCE}" "${OUTPUT}" @ONLY)
