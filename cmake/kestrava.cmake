# Every folder below DIR that has a CMakeLists.txt is added, so a new engine module or test
# folder needs no edit here.
function(kestrava_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# An engine module: a static library from every source in its folder. It joins the engine.
# DEPENDS names the engine modules it uses (short names: scene, archive, ...), so each links what it
# needs in a real order and no module leans on the whole engine.
function(kestrava_engine_module name)
  cmake_parse_arguments(M "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC kestrava_platform kestrava_common)
  foreach(dep IN LISTS M_DEPENDS)
    target_link_libraries(${name} PUBLIC kestrava_engine_${dep})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KESTRAVA_ENGINE_MODULES ${name})
endfunction()

# A test executable from the given sources, registered with CTest.
function(kestrava_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KESTRAVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTRAVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
include(GoogleTest)
