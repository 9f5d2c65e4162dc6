# Writes the program's desktop entry: TEMPLATE with Exec naming PROGRAM and
# Icon set to ICON, into OUTPUT. Used at build time (the entry beside the
# program) and at install time (the menu entry under the install prefix).
file(READ "${TEMPLATE}" entry)
# Quoted as one Exec argument, then escaped as a desktop-entry value.
string(REPLACE [[\]] [[\\]] quoted "${PROGRAM}")
string(REPLACE [["]] [[\"]] quoted "${quoted}")
string(REPLACE [[`]] [[\`]] quoted "${quoted}")
string(REPLACE [[$]] [[\$]] quoted "${quoted}")
string(REPLACE [[%]] [[%%]] quoted "${quoted}")
string(REPLACE [[\]] [[\\]] quoted "${quoted}")
string(REPLACE "@VYRNOS_DESKTOP_EXEC@" "\"${quoted}\"" entry "${entry}")
string(REPLACE "@VYRNOS_DESKTOP_ICON@" "${ICON}" entry "${entry}")
get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUTPUT}" "${entry}")
