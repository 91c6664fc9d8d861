# The few ways a folder declares what it builds. Sources are found by pattern, so a
# new file needs no list edit.
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/LayerCheck.cmake)

set(VELMORA_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)

# The outside headers most files include (cmake/pch/: the standard library, the toolkit's base,
# GoogleTest) are parsed once per library or test program rather than once per file; a target of
# a few files parses them itself. The header is named through the include path, not by its
# absolute path, so that the precompiled header, and with it every object built on it, is the
# same in every checkout and the compiler cache serves them to the next one. Files compiled in
# batches (below) parse the headers once per batch, and building the precompiled header costs
# about what three batches save with it, so a target of three batches or fewer parses them itself.
option(VELMORA_PCH "Precompiled outside headers for the libraries and test programs" ON)
function(velmora_precompile target header)
  list(FILTER ARGN INCLUDE REGEX "\\.cpp$")
  list(LENGTH ARGN count)
  math(EXPR count "(${count} + ${VELMORA_UNITY_BATCH} - 1) / ${VELMORA_UNITY_BATCH}")
  if(VELMORA_PCH AND count GREATER_EQUAL 4)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<pch/${header}>>")
  endif()
endfunction()

# A library's or test program's files are compiled a few at a time: one generated source
# includes up to VELMORA_UNITY_BATCH of them, so the outside headers and the templates they share
# are compiled once per batch rather than once per file. A file's batch is its place in ORDER
# (its folder's files) divided by the batch size, so a file set apart leaves the other batches
# as they were, and a ThreadSanitizer build's headless and threaded programs batch their files as
# the other builds do. The generated source includes them by their path from itself, so that it
# reads the same in every checkout and the compiler cache serves it to the next one. It is
# written when the folder's CMakeLists.txt is done: a file it sets SKIP_UNITY_BUILD_INCLUSION on
# (or its own compile options or definitions) is compiled alone, and a folder whose files share
# too many names sets VELMORA_UNITY_BATCH to 1 before it declares the target.
set(VELMORA_UNITY_BATCH 8 CACHE STRING "Files per unity source of a library or test program (1: each alone)")
function(velmora_unity target)
  cmake_parse_arguments(A "" "BATCH" "FILES;ORDER" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(batched "")
  foreach(src ${A_FILES})
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(options ${src} COMPILE_OPTIONS)
    get_source_file_property(defines ${src} COMPILE_DEFINITIONS)
    if(skip OR options OR defines)
      continue()
    endif()
    list(FIND A_ORDER ${src} place)
    math(EXPR index "${place} / ${A_BATCH}")
    file(RELATIVE_PATH rel ${dir} ${src})
    string(APPEND content_${index} "#include \"${rel}\"\n")
    list(APPEND indices ${index})
    list(APPEND batched ${src})
  endforeach()
  if(NOT batched)
    return()
  endif()
  list(REMOVE_DUPLICATES indices)
  foreach(index ${indices})
    file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${content_${index}}")
    target_sources(${target} PRIVATE ${dir}/unity_${index}.cpp)
  endforeach()
  # A test's class deriving from its file's fixture in an anonymous namespace is no fault in a
  # file that several files make up.
  list(TRANSFORM indices REPLACE "(.+)" "${dir}/unity_\\1.cpp" OUTPUT_VARIABLE sources)
  set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()
# velmora_batch(target FILES... [ORDER FILES...]): the target's own *.cpp files in batches, by
# their place in ORDER (the files themselves unless given).
function(velmora_batch target)
  cmake_parse_arguments(A "" "" "ORDER" ${ARGN})
  set(files ${A_UNPARSED_ARGUMENTS})
  list(FILTER files INCLUDE REGEX "\\.cpp$")
  if(NOT A_ORDER)
    set(A_ORDER ${files})
  endif()
  list(LENGTH files count)
  if(VELMORA_UNITY_BATCH GREATER 1 AND count GREATER 1)
    string(REPLACE ";" " " files "${files}")
    string(REPLACE ";" " " order "${A_ORDER}")
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL velmora_unity ${target} BATCH ${VELMORA_UNITY_BATCH} FILES ${files} ORDER ${order})")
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
    set_property(TARGET ${name} PROPERTY VELMORA_LIBRARY TRUE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  set_property(TARGET ${name} PROPERTY VELMORA_LIBRARY TRUE)
  velmora_precompile(${name} Library.h ${srcs})
  velmora_batch(${name} ${srcs})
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
  add_executable(${name} ${srcs} ${VELMORA_PROGRAM_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_PROGRAM_DIR})
  add_dependencies(${name} velmora_resources)
endfunction()

# The options of a test program's own code and of the support files its folder shares: the code
# under test keeps the build's optimisation; the test bodies, most of a test program's compile time
# when optimised, are built at -O0, which compiles them in about two thirds of the time -O1 takes
# and runs most suites a little longer. A folder whose tests compute in their own code (velmora_tests
# OPTIMIZED) keeps them at -O1, and so does the ThreadSanitizer build, whose instrumented suites are
# the longest of CI's: at -O0 its test programs compiled no faster and their own loops ran longer.
# The AddressSanitizer build's test bodies are at -O0 too: instrumented at -O1 they took more than
# twice as long to compile (the dialogs' tests half of that build), and its suites spend their time
# in the code under test.
set(VELMORA_TEST_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
set(VELMORA_TEST_OPTIMIZED_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
if(VELMORA_SANITIZE STREQUAL "thread")
  set(VELMORA_TEST_OPTIONS ${VELMORA_TEST_OPTIMIZED_OPTIONS})
endif()

# velmora_test_support(name FILES files... INCLUDES folders... LINKS targets...): support files
# that several test programs share, compiled once per build (as the test programs' own code is)
# rather than once per program. A program that links name, directly or through an interface
# library, links all of their objects, as it would its own files: a file that registers a
# GoogleTest environment is kept although no test names it.
function(velmora_test_support name)
  cmake_parse_arguments(A "" "" "FILES;INCLUDES;LINKS" ${ARGN})
  add_library(${name}_objects OBJECT ${A_FILES})
  target_compile_options(${name}_objects PRIVATE ${VELMORA_TEST_OPTIONS})
  target_include_directories(${name}_objects PUBLIC ${A_INCLUDES})
  target_link_libraries(${name}_objects PUBLIC ${A_LINKS})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${name}_objects $<TARGET_OBJECTS:${name}_objects>)
  set_property(TARGET ${name} ${name}_objects PROPERTY VELMORA_TESTS TRUE)
endfunction()

# velmora_tests([OPTIMIZED] LINKS targets...): tests/*_test.cpp form one headless test program,
# tests/*_gui_test.cpp one that needs a display (CTest label "gui"; each test starts an X server
# of its own, so they run side by side), with the shared display-test support of
# Lib/RenderWindowWx. In a ThreadSanitizer build the headless files with a threaded suite (one
# named ...Threads) form a third program, <stem>_threads_tests, so that a run of those suites
# builds only them. The folder's tests/support/*.cpp, which its programs share, are compiled once
# as <stem>_test_support, which other folders' tests may link too.
# Tests find their fixtures (tests/data), the shipped files (the program folder) and the sources
# through TestPaths.h, which reads them from test_paths.txt beside the test program: no
# checkout's path is in the compiled tests, so another checkout's build is served from the
# compiler cache.
function(velmora_tests)
  cmake_parse_arguments(A "OPTIMIZED" "" "LINKS" ${ARGN})
  if(A_OPTIMIZED)
    set(VELMORA_TEST_OPTIONS ${VELMORA_TEST_OPTIMIZED_OPTIONS})
  endif()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" stem "${rel}")
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB gui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_gui_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(headless ${all})
  if(gui)
    list(REMOVE_ITEM headless ${gui})
  endif()
  set(all_headless ${headless})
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
  if(support)
    velmora_test_support(${stem}_test_support FILES ${support} LINKS ${A_LINKS} GTest::gtest GTest::gmock
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/Lib/utility/tests/support)
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/test_paths.txt
    CONTENT "${CMAKE_CURRENT_SOURCE_DIR}/tests/data\n${VELMORA_PROGRAM_DIR}\n${CMAKE_SOURCE_DIR}\n")
  foreach(kind headless gui threads)
    if(NOT ${kind})
      continue()
    endif()
    set(exe ${stem}_${kind}_tests)
    add_executable(${exe} ${${kind}} ${VELMORA_PROGRAM_SOURCES})
    set_property(TARGET ${exe} PROPERTY VELMORA_TESTS TRUE)
    target_compile_options(${exe} PRIVATE ${VELMORA_TEST_OPTIONS})
    if(kind STREQUAL "gui")
      velmora_precompile(${exe} GuiTests.h ${${kind}})
    else()
      velmora_precompile(${exe} Tests.h ${${kind}})
    endif()
    if(support)
      target_link_libraries(${exe} PRIVATE ${stem}_test_support)
    endif()
    if(kind STREQUAL "gui")
      velmora_batch(${exe} ${gui})
    else()
      velmora_batch(${exe} ${${kind}} ORDER ${all_headless})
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

# velmora_bench(name LINKS targets...): bench/name.cpp on Google Benchmark, one of the target
# "benchmarks" that tools/dev build builds beside the rest; CI neither builds nor runs them.
function(velmora_bench name)
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  add_dependencies(benchmarks ${name})
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark)
endfunction()
