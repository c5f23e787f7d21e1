# The beat song set (tests/beat/make_song_set.py): generated WAV songs with their kick times.
# numpy comes from Debian (scripts/packages/songs.txt), so the system's interpreter is tried before
# whatever python3 comes first on PATH.
function(kestrava_find_song_python out)
  if(DEFINED CACHE{KESTRAVA_SONG_PYTHON})
    set(${out} "${KESTRAVA_SONG_PYTHON}" PARENT_SCOPE)
    return()
  endif()
  find_program(_path_python python3)
  foreach(candidate /usr/bin/python3 ${_path_python})
    if(EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import numpy" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET
                      TIMEOUT 30)
      if(rc EQUAL 0)
        set(KESTRAVA_SONG_PYTHON "${candidate}" CACHE FILEPATH "python3 with numpy, for the beat song set")
        set(${out} "${candidate}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "no python3 with numpy for the beat song set: run scripts/bootstrap (python3-numpy)")
endfunction()

# Target `name` writes the songs of `seconds` each into `dir`; KESTRAVA_SONGS lists them.
set(KESTRAVA_SONGS steady-128 ramp-96-132 ballad-70 dnb-174 quiet-intro-drop sidechain-pad sub-bass-no-kick)
function(kestrava_song_set name dir seconds)
  kestrava_find_song_python(python)
  set(script "${PROJECT_SOURCE_DIR}/tests/beat/make_song_set.py")
  set(outputs)
  foreach(song ${KESTRAVA_SONGS})
    list(APPEND outputs "${dir}/${song}.wav" "${dir}/${song}.kicks")
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND "${python}" "${script}" "${dir}" --seconds ${seconds}
    DEPENDS "${script}"
    COMMENT "Beat song set, ${seconds} s a song"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${outputs})
endfunction()
