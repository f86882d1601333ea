# The pictures of the site, drawn by the native program (PROGRAM) and its
# icon tool (ICON_TOOL) into SITE: what a shared link shows (preview.png,
# the show with the logo over the curtain and the monsters from a fixed
# seed, at a size the sites that show links take whole; card.png for the
# large cards), the poster the page shows before its code has come (the
# first show picture, small, in the monitor's 4:3 shape), and the icons of the installed page.
function(draw_frames size)
  set(frames ${SITE}/frames-${size})
  file(REMOVE_RECURSE ${frames})
  execute_process(COMMAND ${PROGRAM} --headless --seed 1 --frames ${frames} --record-size ${size}
    OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS ${frames}/000150.png)
    message(FATAL_ERROR "${PROGRAM} did not draw the site's pictures (exit status ${status})")
  endif()
  set(frames ${frames} PARENT_SCOPE)
endfunction()

draw_frames(1280x960)
file(COPY_FILE ${frames}/000150.png ${SITE}/preview.png)
file(REMOVE_RECURSE ${frames})
# The run's first picture is the show's: its opening is over at once.
draw_frames(160x120)
file(COPY_FILE ${frames}/000001.png ${SITE}/poster.png)
file(REMOVE_RECURSE ${frames})

foreach(made card 192 512)
  if(made STREQUAL card)
    set(args --card ${SITE}/card.png)
  else()
    set(args ${made} ${SITE}/icon-${made}.png)
  endif()
  execute_process(COMMAND ${ICON_TOOL} ${args} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ICON_TOOL} ${args} failed (exit status ${status})")
  endif()
endforeach()
