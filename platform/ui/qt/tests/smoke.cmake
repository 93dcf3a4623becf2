# Runs the demo under a virtual X server, lets it save its own window, and
# compares that with the reviewed picture (at the scale factor SCALE).
file(REMOVE "${OUT}")
execute_process(
  COMMAND ${XVFB_RUN} -a -s "-screen 0 1920x1200x24"
          ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=${SCALE} QT_AUTO_SCREEN_SCALE_FACTOR=0
          ${DEMO} --screenshot ${OUT}
  RESULT_VARIABLE rc
  TIMEOUT 45)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the demo failed: ${rc}")
endif()
execute_process(COMMAND ${COMPARE} ${OUT} ${REFERENCE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the screenshot ${OUT} differs from ${REFERENCE}")
endif()
