# The picture a shared link to the page shows: the show with the logo over
# the curtain and the monsters, drawn by the native program (PROGRAM) from a
# fixed seed at a size the sites that show links take whole, written to OUT.
set(frames ${OUT}.frames)
file(REMOVE_RECURSE ${frames})
execute_process(COMMAND ${PROGRAM} --headless --seed 1 --frames ${frames} --record-size 1280x960
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${frames}/000150.png)
  message(FATAL_ERROR "${PROGRAM} did not draw the preview picture (exit status ${status})")
endif()
file(COPY_FILE ${frames}/000150.png ${OUT})
file(REMOVE_RECURSE ${frames})
