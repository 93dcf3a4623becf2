# Shows the main window in one view mode under a virtual X server with the
# pinned fonts, a pinned time zone (times are shown in local time) and a
# fresh per-user folder (found the Linux way: APPDATA
# unset, XDG_CONFIG_HOME a temporary folder), saves it, and compares it with
# the reviewed picture.
# SCALE: the screen scale factor (1 when not given).
if(NOT DEFINED SCALE)
  set(SCALE 1)
endif()
file(REMOVE "${OUT}")
string(RANDOM LENGTH 8 _tag)
set(_appdata "${OUT}.appdata-${_tag}")
file(MAKE_DIRECTORY "${_appdata}/NUV")
file(WRITE "${_appdata}/NUV/settings.conf" "onboarding_v1=completed\n")
# A runtime folder of the run's own, so that Qt makes none in the temporary folder.
file(MAKE_DIRECTORY "${_appdata}/runtime")
file(CHMOD "${_appdata}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND ${XVFB_RUN} -a -s "-screen 0 1920x1200x24"
          ${CMAKE_COMMAND} -E env --unset=APPDATA TZ=UTC0 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=${SCALE} QT_AUTO_SCREEN_SCALE_FACTOR=0
                                  FONTCONFIG_FILE=${FONTS} XDG_CONFIG_HOME=${_appdata}
                                  XDG_RUNTIME_DIR=${_appdata}/runtime
          ${PROGRAM} --mode ${MODE} --out ${OUT}
  RESULT_VARIABLE rc
  TIMEOUT 100)
file(REMOVE_RECURSE "${_appdata}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "main_window_snapshot --mode ${MODE} failed: ${rc}")
endif()
execute_process(COMMAND ${COMPARE} ${OUT} ${REFERENCE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the screenshot ${OUT} differs from ${REFERENCE}")
endif()
