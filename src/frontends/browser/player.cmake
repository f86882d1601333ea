# The browser player, built with emcmake from this same tree (scripts/build-web):
# player.js and player.wasm beside the page in site/, from the layers the
# player links, so a source that includes across the layers fails here too.

add_executable(codedemo_player src/app/player_main.cpp)
target_link_libraries(codedemo_player PRIVATE codedemo_app codedemo_browser)
set_target_properties(codedemo_player PROPERTIES OUTPUT_NAME player SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
# Its memcmp's loops must not be turned back into calls of itself.
set_source_files_properties(src/app/player_main.cpp PROPERTIES COMPILE_OPTIONS -fno-builtin)

# Asyncify must assume that every virtual call (the frontend's clock and
# keys, the run log's observers) and every call that may throw (a JavaScript
# round trip with Emscripten's exceptions) can wait, and would instrument
# the pixel loops for it. The code that never waits is left as it is, which
# keeps the player small and fast: the standard library, the option parser,
# the display model, the drawing services and sprites, the lines and the
# picture sampler. Only waitForReading and errorStop of the services wait.
# A name here that matches no function of the player fails the link (see
# link_checked.cmake): a renamed function would otherwise slow the page.
set(CODEDEMO_NEVER_WAITS
  "std::*" "codedemo::parseCommandLine*" "codedemo::Display::*"
  "codedemo::(anonymous namespace)::lineEnd*" "codedemo::PictureSampler::*" "codedemo::drawMonster*"
  "codedemo::ScreenServices::drawLine*" "codedemo::ScreenServices::copyPage*"
  "codedemo::ScreenServices::clearPage*")
list(JOIN CODEDEMO_NEVER_WAITS "\",\"" never_waits)
set(standard_streams ${CMAKE_SOURCE_DIR}/src/frontends/browser/standard_streams.js)
# Named from the build folder, where the link runs: CMake writes link
# options escaped for make into a script that no make reads, so a $ in the
# tree's path would reach the linker as $$.
file(RELATIVE_PATH standard_streams_from_build ${CMAKE_BINARY_DIR} ${standard_streams})
target_link_options(codedemo_player PRIVATE -O3 -mbulk-memory -mnontrapping-fptoint -fexceptions
  -sASYNCIFY -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0
  -sINCOMING_MODULE_JS_API=print,printErr,onAbort,instantiateWasm
  "SHELL:-sASYNCIFY_REMOVE='[\"${never_waits}\"]'"
  "--js-library=${standard_streams_from_build}")
set_property(TARGET codedemo_player APPEND PROPERTY LINK_DEPENDS ${standard_streams})
set_target_properties(codedemo_player PROPERTIES CXX_LINKER_LAUNCHER
  "${CMAKE_COMMAND};-P;${CMAKE_SOURCE_DIR}/src/frontends/browser/link_checked.cmake;--")

# The site: the pictures (drawn by the native program and its icon tool,
# CODEDEMO_NATIVE_PROGRAM and CODEDEMO_NATIVE_ICON_TOOL), the page's files
# with the player, and the service worker's list of them; then the whole
# of it as one page, codedemo.html.
set(CODEDEMO_NATIVE_PROGRAM "" CACHE FILEPATH "The native codedemo that draws the site's pictures")
set(CODEDEMO_NATIVE_ICON_TOOL "" CACHE FILEPATH "The native codedemo_make_icon that draws the icons and the card")
set(CODEDEMO_BASE_URL "" CACHE STRING "Where the site is served (its own address, absolute picture addresses)")
foreach(tool CODEDEMO_NATIVE_PROGRAM CODEDEMO_NATIVE_ICON_TOOL)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool}: the native tool is needed for the site's pictures "
      "(scripts/build-web builds it)")
  endif()
endforeach()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(page_source ${CMAKE_SOURCE_DIR}/src/frontends/browser/site)
set(pack ${CMAKE_SOURCE_DIR}/src/frontends/browser/pack_site.py)
set(site ${CMAKE_BINARY_DIR}/site)
file(GLOB page_files CONFIGURE_DEPENDS ${page_source}/*)
set(pictures ${site}/preview.png ${site}/card.png ${site}/poster.png ${site}/icon-192.png
  ${site}/icon-512.png)
add_custom_command(OUTPUT ${pictures}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=${CODEDEMO_NATIVE_PROGRAM}
    -DICON_TOOL=${CODEDEMO_NATIVE_ICON_TOOL} -DSITE=${site}
    -P ${CMAKE_SOURCE_DIR}/src/frontends/browser/preview.cmake
  DEPENDS ${CODEDEMO_NATIVE_PROGRAM} ${CODEDEMO_NATIVE_ICON_TOOL}
    ${CMAKE_SOURCE_DIR}/src/frontends/browser/preview.cmake VERBATIM)
add_custom_command(OUTPUT ${site}/index.html ${site}/sw.js
  COMMAND Python3::Interpreter ${pack} site ${page_source} ${site} "${CODEDEMO_BASE_URL}"
  DEPENDS ${page_files} ${pack} ${pictures} codedemo_player VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/codedemo.html
  COMMAND Python3::Interpreter ${pack} single ${site} ${CMAKE_BINARY_DIR}/codedemo.html
  DEPENDS codedemo_player ${site}/index.html ${pack} VERBATIM)
# The page's "explained" link: docs/how-it-is-drawn.md as a page of the site.
set(how_it_is_drawn ${CMAKE_SOURCE_DIR}/docs/how-it-is-drawn.md)
file(GLOB how_it_is_drawn_pictures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/how-it-is-drawn/*)
add_custom_command(OUTPUT ${site}/how-it-is-drawn.html
  COMMAND Python3::Interpreter ${pack} doc ${how_it_is_drawn} ${site}
  DEPENDS ${how_it_is_drawn} ${how_it_is_drawn_pictures} ${pack} VERBATIM)
add_custom_target(codedemo_site ALL DEPENDS ${site}/index.html ${pictures}
  ${site}/how-it-is-drawn.html ${CMAKE_BINARY_DIR}/codedemo.html)
