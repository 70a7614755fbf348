# The packaging checks run by ctest (cmake -DCHECK=<which> ... -P check.cmake).

function(fail)
  string(JOIN "" msg ${ARGN})
  message(FATAL_ERROR "${msg}")
endfunction()

if(CHECK STREQUAL "desktop")
  # Hints are allowed: the entry names two main categories on purpose (Education and Development).
  execute_process(COMMAND ${TOOL} ${FILE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR out MATCHES "(error|warning):")
    fail("desktop-file-validate rejects the desktop entry:\n${out}")
  endif()

elseif(CHECK STREQUAL "appstream")
  execute_process(COMMAND ${TOOL} validate --no-net ${FILE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("appstreamcli rejects the metainfo:\n${out}")
  endif()

elseif(CHECK STREQUAL "mime")
  # Build a private MIME database from our XML alone and look the two globs up in it; the
  # folder is put on the data path so that the tool has no reason to remark on it.
  get_filename_component(data ${WORK} DIRECTORY)
  set(ENV{XDG_DATA_DIRS} ${data})
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK}/packages)
  file(COPY ${FILE} DESTINATION ${WORK}/packages)
  execute_process(COMMAND ${TOOL} ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    fail("update-mime-database does not take the MIME file cleanly:\n${out}")
  endif()
  file(READ ${WORK}/globs2 globs)
  foreach(pair "text/x-vexocode:\\*\\.vc" "text/x-brixelcode:\\*\\.bxc")
    if(NOT globs MATCHES ":${pair}\n")
      fail("the MIME database lacks ${pair}:\n${globs}")
    endif()
  endforeach()

elseif(CHECK STREQUAL "man")
  # The pages come as one argument, separated by bars: vexo's first.
  string(REPLACE "|" ";" FILE "${FILE}")
  foreach(page ${FILE})
    execute_process(COMMAND ${TOOL} -man -ww -z -k ${page} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
      fail("groff warns about ${page}:\n${out}")
    endif()
  endforeach()
  # Every option that vexo's own help names must be in its man page (written there as \-\-name).
  list(GET FILE 0 vexopage)
  file(READ ${vexopage} page)
  string(REPLACE "\\-" "-" page "${page}")
  execute_process(COMMAND ${VEXO} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("vexo --help failed")
  endif()
  string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
  list(REMOVE_DUPLICATES options)
  list(LENGTH options count)
  if(count LESS 2)
    fail("no options found in vexo --help:\n${help}")
  endif()
  foreach(opt ${options})
    string(FIND "${page}" "${opt}" at)
    if(at EQUAL -1)
      fail("the man page lacks the option ${opt}")
    endif()
  endforeach()
  foreach(code 0 1 2 3 4 5)
    if(help MATCHES "\n  ${code}  " AND NOT page MATCHES "\n\\.B ${code}\n")
      fail("the man page lacks the exit code ${code}")
    endif()
  endforeach()

elseif(CHECK STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("cmake --install failed:\n${out}")
  endif()
  set(expected
    bin/vexo
    share/applications/${APP_ID}.desktop
    share/metainfo/${APP_ID}.metainfo.xml
    share/mime/packages/${APP_ID}.xml
    share/icons/hicolor/scalable/apps/${APP_ID}.svg
    share/man/man1/vexo.1.gz
    share/doc/brixelbuilder/VexoCode.md
    share/doc/brixelbuilder/Aufgaben.md
    share/doc/brixelbuilder/Aufzeichnung.md
    share/brixelbuilder/Code/aufgaben/zaehlen.aufgabe)
  if(IDE)
    list(APPEND expected bin/brixelbuilder share/man/man1/brixelbuilder.1.gz)
  endif()
  foreach(size ${SIZES})
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  endforeach()
  # The examples, where the IDE's rule looks for them: <bin>/../share/brixelbuilder/Code.
  file(GLOB examples RELATIVE ${EXAMPLES} ${EXAMPLES}/*.vc ${EXAMPLES}/*.bxc)
  if(NOT examples)
    fail("no examples found in ${EXAMPLES}")
  endif()
  foreach(ex ${examples})
    list(APPEND expected bin/../share/brixelbuilder/Code/${ex})
  endforeach()
  foreach(f ${expected})
    if(NOT EXISTS ${PREFIX}/${f})
      fail("not installed: ${f}\n${out}")
    endif()
  endforeach()
  # The desktop entry names an icon that exists and a program that exists.
  file(READ ${PREFIX}/share/applications/${APP_ID}.desktop entry)
  if(NOT entry MATCHES "\nIcon=${APP_ID}\n" OR NOT entry MATCHES "\nExec=brixelbuilder %f\n")
    fail("the desktop entry does not name the installed icon and program:\n${entry}")
  endif()
  # The installed vexo runs an installed example.
  list(GET examples 0 example)
  execute_process(COMMAND ${PREFIX}/bin/vexo check ${PREFIX}/share/brixelbuilder/Code/${example}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("the installed vexo fails on an installed example (${rc}):\n${out}")
  endif()

else()
  fail("unknown check '${CHECK}'")
endif()
