# The few ways a folder declares what it builds. Sources are found by pattern, so a
# new file needs no list edit.
include(GoogleTest)

set(VELMORA_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)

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
# tests/*_gui_test.cpp one that needs a display (CTest label "gui"), with the shared display-test
# support of Lib/RenderWindowWx.
# Tests find their fixtures through VELMORA_TEST_DATA and the shipped files through
# VELMORA_PROGRAM_DIR.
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
  foreach(kind headless gui)
    if(NOT ${kind})
      continue()
    endif()
    set(exe ${stem}_${kind}_tests)
    add_executable(${exe} ${${kind}} ${support})
    target_link_libraries(${exe} PRIVATE ${A_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Tests read the shipped files, so a build of only the tests (the sanitizer runs) has them.
    add_dependencies(${exe} velmora_resources)
    # Display tests of every folder share the toolkit start-up and the X test tools.
    if(kind STREQUAL "gui")
      target_link_libraries(${exe} PRIVATE $<TARGET_NAME_IF_EXISTS:GuiTestSupport>)
    endif()
    # They read the shipped files, so a test program built alone brings them along.
    add_dependencies(${exe} velmora_resources)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${exe} PRIVATE
      VELMORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      VELMORA_PROGRAM_DIR="${VELMORA_PROGRAM_DIR}")
    # Quoted: the bare word would name the list of gui test files.
    if(kind STREQUAL "gui")
      # One at a time: they share one X server, its pointer, keyboard focus and screen.
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS gui RESOURCE_LOCK display)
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
