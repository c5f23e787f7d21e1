# Runs RoadHost in a fresh folder, removed afterwards whatever the result.
string(RANDOM LENGTH 10 tag)
set(work "$ENV{TMPDIR}")
if(NOT work)
  set(work "/tmp")
endif()
set(work "${work}/kestrava-java-${tag}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${JAVA}" -Xcheck:jni "-Dkestrava.jni.library=${JNI}" -cp "${CLASSPATH}" RoadHost "${BUILD}" "${work}"
                RESULT_VARIABLE result)
file(REMOVE_RECURSE "${work}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "RoadHost failed (${result})")
endif()
