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
    # German words break by German rules, not English ones ("Spe-icher").
    file(READ ${page} text)
    if(NOT text MATCHES "\n\\.hla de\n")
      fail("${page} does not set German hyphenation (.hla de)")
    endif()
  endforeach()
  # Every option a program's own help names must be in its man page (written there as \-\-name);
  # the program's help comes back in `help_out` and its page in `page_out`.
  function(page_lists_options program page least help_out page_out)
    file(READ ${page} text)
    string(REPLACE "\\-" "-" text "${text}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${program} --help
      OUTPUT_VARIABLE help RESULT_VARIABLE rc)
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
    list(REMOVE_DUPLICATES options)
    list(LENGTH options count)
    if(NOT rc EQUAL 0 OR count LESS least)
      fail("${program} --help failed (${rc}) or names too few options:\n${help}")
    endif()
    foreach(opt ${options})
      string(FIND "${text}" "${opt}" at)
      if(at EQUAL -1)
        fail("the man page ${page} lacks the option ${opt}")
      endif()
    endforeach()
    set(${help_out} "${help}" PARENT_SCOPE)
    set(${page_out} "${text}" PARENT_SCOPE)
  endfunction()
  list(GET FILE 0 vexopage)
  page_lists_options(${VEXO} ${vexopage} 2 help page)
  if(IDE)
    list(GET FILE 1 idepage)
    page_lists_options(${IDE} ${idepage} 1 idehelp idetext)
  endif()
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
    share/mime/packages/${APP_ID}.xml
    share/icons/hicolor/scalable/apps/${APP_ID}.svg
    share/man/man1/vexo.1.gz
    share/doc/brixelbuilder/VexoCode.md
    share/doc/brixelbuilder/Aufgaben.md
    share/brixelbuilder/Code/aufgaben/zaehlen.aufgabe
    share/doc/brixelbuilder/Aufzeichnung.md
    share/doc/brixelbuilder/copyright
    share/doc/brixelbuilder/changelog.gz)
  set(ide_files bin/brixelbuilder share/man/man1/brixelbuilder.1.gz
    share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml)
  if(IDE)
    list(APPEND expected ${ide_files})
  else()
    foreach(f ${ide_files})
      if(EXISTS ${PREFIX}/${f})
        fail("installed without the IDE: ${f}")
      endif()
    endforeach()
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
  if(IDE)
    file(READ ${PREFIX}/share/applications/${APP_ID}.desktop entry)
    if(NOT entry MATCHES "\nIcon=${APP_ID}\n" OR NOT entry MATCHES "\nExec=brixelbuilder %f\n")
      fail("the desktop entry does not name the installed icon and program:\n${entry}")
    endif()
  endif()
  # The installed vexo runs an installed example.
  list(GET examples 0 example)
  execute_process(COMMAND ${PREFIX}/bin/vexo check ${PREFIX}/share/brixelbuilder/Code/${example}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("the installed vexo fails on an installed example (${rc}):\n${out}")
  endif()

elseif(CHECK STREQUAL "deb")
  # The package as cpack builds it from this tree, unpacked: its documents and what lintian says.
  file(REMOVE_RECURSE ${WORK})
  execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(GLOB deb ${WORK}/*.deb)
  if(NOT rc EQUAL 0 OR NOT deb)
    fail("cpack -G DEB failed:\n${out}")
  endif()
  execute_process(COMMAND dpkg-deb -f ${deb} Version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND dpkg-deb -x ${deb} ${WORK}/root RESULT_VARIABLE rc)
  set(doc ${WORK}/root/usr/share/doc/brixelbuilder)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${doc}/copyright OR NOT EXISTS ${doc}/changelog.gz)
    fail("the package lacks ${doc}/copyright or changelog.gz")
  endif()

  file(READ ${doc}/copyright copyright)
  string(REGEX REPLACE "([].+*?()|^$[])" "\\\\\\1" license "${LICENSE}")
  if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     OR NOT copyright MATCHES "\nFiles: \\*\nCopyright: [0-9]+ [^\n]+\nLicense: ${license}\n"
     OR NOT copyright MATCHES "\n\nLicense: ${license}\n [^\n]")
    fail("the copyright file is not in the machine-readable form with the licence ${LICENSE}:\n${copyright}")
  endif()

  # gzip -n: no file name and no time stamp in the header (bytes 3 to 7), so a rebuild is identical.
  file(READ ${doc}/changelog.gz header LIMIT 8 HEX)
  if(NOT header MATCHES "^1f8b08[0-9a-f][0-7]00000000$")
    fail("changelog.gz is not compressed with gzip -n: ${header}")
  endif()
  execute_process(COMMAND gzip -dc ${doc}/changelog.gz OUTPUT_VARIABLE changelog RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT changelog MATCHES "^brixelbuilder \\(${version}\\) [a-z]+; urgency=[a-z]+\n\n  \\* "
     OR NOT changelog MATCHES "\n -- [^\n]+ <[^\n]+>  [A-Z][a-z][a-z], [0-9][0-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] [0-9:]+ [+-][0-9][0-9][0-9][0-9]\n$")
    fail("changelog.gz is no changelog entry for version ${version}:\n${changelog}")
  endif()

  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${deb}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
      fail("lintian finds errors or warnings in the package:\n${out}")
    endif()
    # Its thorough run has nothing to say about the programs' hardening either.
    execute_process(COMMAND ${LINTIAN} --pedantic --display-info ${deb}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(out MATCHES "hardening-")
      fail("lintian --pedantic finds the programs not hardened:\n${out}")
    endif()
  endif()

elseif(CHECK STREQUAL "deps")
  # scripts/install-deps as a plain user, against stand-ins for dpkg-query, id, sudo and apt-get on
  # a PATH that holds nothing else: what it says, its status, and whom it asks to install what.
  cmake_policy(SET CMP0007 NEW)
  set(bin ${WORK}/bin)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${bin})
  foreach(tool bash env grep)
    find_program(real_${tool} ${tool} REQUIRED NO_CACHE)
    file(CREATE_LINK ${real_${tool}} ${bin}/${tool} SYMBOLIC)
  endforeach()
  function(stand_in name body)
    file(WRITE ${bin}/${name} "#!${real_bash}\n${body}\n")
    file(CHMOD ${bin}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endfunction()
  stand_in(id "echo 1000")
  stand_in(apt-get "echo \"$*\" >> ${WORK}/apt-get.log")

  # installed: what dpkg-query reports as installed; sudo: whether sudo exists; then the expected
  # status and what must and must not be in the output and in the apt-get calls.
  # With --run the command to start again is ./run's (BB_AGAIN), and the test tools stay out.
  foreach(case
      "missing|no||2|su -c 'apt-get update && apt-get install -y --no-install-recommends g\\+\\+ cmake .* dpkg-dev file'.*Danach `[^`]*install-deps` noch einmal starten|lintian"
      "missing|no|--package|2|su -c 'apt-get update && apt-get install -y --no-install-recommends g\\+\\+ .* file lintian'.*Danach `[^`]*install-deps --package` noch einmal starten|"
      "missing|no|--run|2|su -c 'apt-get update && apt-get install -y --no-install-recommends g\\+\\+ cmake .* fonts-liberation2'.*Danach `./run` noch einmal starten|libgtest-dev"
      "missing|refused||2|is not in the sudoers file.*su -c 'apt-get update && apt-get install -y --no-install-recommends g\\+\\+ cmake .* dpkg-dev file'|"
      "all|no||0||."
      "missing|yes||0|install -y -qq --no-install-recommends g\\+\\+ cmake .* dpkg-dev file|su -c")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 installed)
    list(GET case 1 sudo)
    list(GET case 2 option)
    list(GET case 3 expected_rc)
    list(GET case 4 expected)
    list(GET case 5 unexpected)
    if(installed STREQUAL "all")
      stand_in(dpkg-query "echo 'install ok installed'")
    else()
      stand_in(dpkg-query "exit 1")
    endif()
    file(REMOVE ${bin}/sudo ${WORK}/apt-get.log ${WORK}/sudo.log)
    if(sudo STREQUAL "refused")
      stand_in(sudo "echo \"$*\" >> ${WORK}/sudo.log\necho 'schueler is not in the sudoers file.' >&2\nexit 1")
    elseif(sudo)
      stand_in(sudo "echo \"$*\" >> ${WORK}/sudo.log\n[ \"$1\" = -v ] && exit 0\nexec \"$@\"")
    endif()
    set(again "")
    if(option STREQUAL "--run")
      set(again BB_AGAIN=./run)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${bin} ${again} ${SCRIPT} ${option}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(calls "")
    if(EXISTS ${WORK}/apt-get.log)
      file(READ ${WORK}/apt-get.log calls)
    endif()
    set(seen "${out}${calls}")
    set(what "installed=${installed} sudo=${sudo} ${option}")
    if(NOT rc STREQUAL expected_rc)
      fail("install-deps (${what}) ends with ${rc}, not ${expected_rc}:\n${out}")
    endif()
    if(NOT seen MATCHES "${expected}" OR (unexpected AND seen MATCHES "${unexpected}"))
      fail("install-deps (${what}) says and does:\n${seen}")
    endif()
    if((NOT sudo OR sudo STREQUAL "refused") AND NOT calls STREQUAL "")
      fail("install-deps (${what}) calls apt-get without being root:\n${calls}")
    endif()
    if(sudo AND NOT EXISTS ${WORK}/sudo.log)
      fail("install-deps (${what}) calls apt-get without sudo:\n${calls}")
    endif()
  endforeach()
  if(NOT out MATCHES "^Installiere fehlende Pakete: ")
    fail("install-deps with sudo does not say what it installs:\n${out}")
  endif()

else()
  fail("unknown check '${CHECK}'")
endif()
