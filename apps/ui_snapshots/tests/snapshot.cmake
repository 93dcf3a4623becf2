# Draws one scene under a virtual X server with the pinned fonts at the scale
# factor SCALE, saves it, and compares it with the reviewed picture.
file(REMOVE "${OUT}")
execute_process(
  COMMAND ${XVFB_RUN} -a -s "-screen 0 1920x1200x24"
          ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=${SCALE} QT_AUTO_SCREEN_SCALE_FACTOR=0
                                  FONTCONFIG_FILE=${FONTS}
          ${PROGRAM} --scene ${SCENE} --out ${OUT} --width ${WIDTH} --height ${HEIGHT}
  RESULT_VARIABLE rc
  TIMEOUT 100)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ui_snapshots --scene ${SCENE} failed: ${rc}")
endif()
execute_process(COMMAND ${COMPARE} ${OUT} ${REFERENCE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the screenshot ${OUT} differs from ${REFERENCE}")
endif()
