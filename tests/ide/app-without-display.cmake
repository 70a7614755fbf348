# brixelbuilder where there is no window system (over SSH, a broken display): a German word on what
# is missing and on vexo, status 1, nothing of the toolkit's English abort; --help needs no display.
foreach(display "" ":4711")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM --unset=WAYLAND_DISPLAY DISPLAY=${display} ${IDE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
  if(NOT rc EQUAL 1 OR NOT out MATCHES "braucht eine grafische Oberfläche" OR NOT out MATCHES "vexo --help"
     OR out MATCHES "[Rr]einstall|plugin")
    message(FATAL_ERROR "brixelbuilder with DISPLAY='${display}' ends with ${rc} and says:\n${out}")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM --unset=WAYLAND_DISPLAY --unset=DISPLAY ${IDE} --help
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^Aufruf: brixelbuilder \\[DATEI\\]\n" OR NOT out MATCHES "--beispiel=DATEI")
  message(FATAL_ERROR "brixelbuilder --help ends with ${rc} and says:\n${out}${err}")
endif()
