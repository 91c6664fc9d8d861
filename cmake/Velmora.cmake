# The few ways a folder declares what it builds. Sources are found by pattern, so a
# new file needs no list edit.
include(GoogleTest)

set(VELMORA_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)

# The outside headers most files include (cmake/pch/: the standard library, the toolkit's base,
# GoogleTest) are parsed once per library or test program rather than once per file; a target of
# a few files parses them itself. The header is named through the include path, not by its
# absolute path, so that the precompiled header, and with it every object built on it, is the
# same in every checkout and the compiler cache serves them to the next one.
option(VELMORA_PCH "Precompiled outside headers for the libraries and test programs" ON)
function(velmora_precompile target header)
  list(FILTER ARGN INCLUDE REGEX "\\.cpp$")
  list(LENGTH ARGN count)
  if(VELMORA_PCH AND count GREATER_EQUAL 4)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<pch/${header}>>")
  endif()
endfunction()

# velmora_library(name LINKS targets...): every *.cpp/*.c of the folder (tests/ aside). A folder
# with no source yet is an interface target, so its users link it all the same.
function(velmora_library name)
  cmake_parse_arguments(A "" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  velmora_precompile(${name} Library.h ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINKS} PRIVATE ${A_PRIVATE_LINKS})
endfunction()

# velmora_program(name DIR folder LINKS targets...): every *.cpp of the folder as one program,
# built into the program folder beside the copied resources; nothing while the folder is empty.
function(velmora_program name)
  cmake_parse_arguments(A "" "DIR" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_PROGRAM_DIR})
  add_dependencies(${name} velmora_resources)
endfunction()

# velmora_tests(LINKS targets...): tests/*_test.cpp form one headless test program,
# tests/*_gui_test.cpp one that needs a display (CTest label "gui"; each test starts an X server
# of its own, so they run side by side), with the shared display-test support of
# Lib/RenderWindowWx. In a ThreadSanitizer build the headless files with a threaded suite (one
# named ...Threads) form a third program, <stem>_threads_tests, so that a run of those suites
# builds only them.
# Tests find their fixtures (tests/data), the shipped files (the program folder) and the sources
# through TestPaths.h, which reads them from test_paths.txt beside the test program: no
# checkout's path is in the compiled tests, so another checkout's build is served from the
# compiler cache.
function(velmora_tests)
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" stem "${rel}")
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB gui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_gui_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(headless ${all})
  if(gui)
    list(REMOVE_ITEM headless ${gui})
  endif()
  set(threads "")
  if(VELMORA_SANITIZE STREQUAL "thread")
    foreach(file ${headless})
      file(STRINGS ${file} suites REGEX "^TEST(_F|_P)?\\([A-Za-z0-9_]*Threads,")
      if(suites)
        list(APPEND threads ${file})
      endif()
    endforeach()
    if(threads)
      list(REMOVE_ITEM headless ${threads})
    endif()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/test_paths.txt
    CONTENT "${CMAKE_CURRENT_SOURCE_DIR}/tests/data\n${VELMORA_PROGRAM_DIR}\n${CMAKE_SOURCE_DIR}\n")
  foreach(kind headless gui threads)
    if(NOT ${kind})
      continue()
    endif()
    set(exe ${stem}_${kind}_tests)
    add_executable(${exe} ${${kind}} ${support})
    # The code under test keeps the build's optimisation; the test bodies, most of a test
    # program's compile time at -O2, are built at -O1.
    target_compile_options(${exe} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
    if(kind STREQUAL "gui")
      velmora_precompile(${exe} GuiTests.h ${${kind}} ${support})
    else()
      velmora_precompile(${exe} Tests.h ${${kind}} ${support})
    endif()
    target_link_libraries(${exe} PRIVATE ${A_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Display tests of every folder share the toolkit start-up and the X test tools.
    if(kind STREQUAL "gui")
      target_link_libraries(${exe} PRIVATE $<TARGET_NAME_IF_EXISTS:GuiTestSupport>)
    endif()
    # They read the shipped files, so a test program built alone brings them along.
    add_dependencies(${exe} velmora_resources)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
      ${CMAKE_SOURCE_DIR}/Lib/utility/tests/support)
    # Quoted: the bare word would name the list of gui test files.
    if(kind STREQUAL "gui")
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS gui)
    else()
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST)
    endif()
  endforeach()
endfunction()

# velmora_bench(name LINKS targets...): bench/name.cpp on Google Benchmark; built, never run by CI.
function(velmora_bench name)
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark)
endfunction()
