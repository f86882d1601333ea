#!/bin/sh
# The program's help in the shape help2man reads: each usage on one line
# (the help wraps them at 80 columns) and each after the first marked "or:",
# and the keys' last line with the two spaces that make it an entry. The
# program is named by CODEDEMO_PROGRAM, so that its path is never parsed.
"$CODEDEMO_PROGRAM" "$@" | sed -e ':a' -e 'N' -e '$!ba' \
    -e 's/\n \{16\}\[/ [/g' -e 's/\n \{7\}codedemo /\n   or: codedemo /g' -e 's/\n  closing the window ends/\n  closing the window  ends/'
