# cmake -DWORK=folder -DGENERATOR=name -P LayerCrossings.cmake: configures the small tree of
# layers/ as it is, which must pass, then once with each kind of crossing put in, which must stop
# the configure naming it. One build folder serves every run, so the compiler is looked for once.
cmake_minimum_required(VERSION 3.25)
set(tree ${WORK}/layers)
set(failures "")

# crossing(NAME what FILE file [REPLACE text] WITH text EXPECT message): the tree with text added
# to the end of file (or put in place of the REPLACE text; a new file is written whole), and
# the message the configure must stop with. Without FILE, the tree as it is must pass.
function(crossing)
  cmake_parse_arguments(A "" "NAME;FILE;REPLACE;WITH;EXPECT" "" ${ARGN})
  file(REMOVE_RECURSE ${tree})
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/layers DESTINATION ${WORK})
  if(A_FILE)
    set(text "")
    if(EXISTS ${tree}/${A_FILE})
      file(READ ${tree}/${A_FILE} text)
    endif()
    if(DEFINED A_REPLACE)
      string(FIND "${text}" "${A_REPLACE}" at)
      if(at LESS 0)
        message(FATAL_ERROR "${A_NAME}: ${A_FILE} holds no '${A_REPLACE}'")
      endif()
      string(REPLACE "${A_REPLACE}" "${A_WITH}" text "${text}")
    else()
      string(APPEND text "${A_WITH}\n")
    endif()
    file(WRITE ${tree}/${A_FILE} "${text}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${WORK}/build -G ${GENERATOR}
      -DVELMORA_CMAKE=${CMAKE_CURRENT_LIST_DIR}/..
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # The message is wrapped and indented; its words are what counts.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}")
  if(NOT A_EXPECT)
    if(NOT status EQUAL 0)
      list(APPEND failures "${A_NAME}: the configure failed:\n${out}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failures "${A_NAME}: the configure passed")
  else()
    string(FIND "${said}" "${A_EXPECT}" at)
    if(at LESS 0)
      list(APPEND failures "${A_NAME}: the configure did not say '${A_EXPECT}':\n${out}")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# The tree as it is: Lib/Image's tests link the fake window of the folder above it, made for every
# folder's tests; Src/Algorithm and Src/Mask's tests include by a path into folders below them,
# the benchmark from the top of the tree.
crossing(NAME "the small tree")
crossing(NAME "a plain link" FILE Src/Dialogs/CMakeLists.txt
  WITH "target_link_libraries(Dialogs PUBLIC Mask)"
  EXPECT "Dialogs of Src/Dialogs links Mask of Src/Mask, which the layer table does not let Src/Dialogs use")
crossing(NAME "a link in a generator expression" FILE Lib/Image/CMakeLists.txt
  WITH "target_link_libraries(Image PUBLIC \"$<$<CONFIG:RelWithDebInfo>:Algorithm>\")"
  EXPECT "Image of Lib/Image links Algorithm of Src/Algorithm, which the layer table does not let Lib/Image use")
crossing(NAME "a link in nested generator expressions" FILE Lib/Image/CMakeLists.txt
  WITH "target_link_libraries(Image PRIVATE \"$<$<CONFIG:RelWithDebInfo>:$<$<BOOL:1>:$<LINK_ONLY:Algorithm>>>\")"
  EXPECT "Image of Lib/Image links Algorithm of Src/Algorithm, which the layer table does not let Lib/Image use")
crossing(NAME "a test linking a library above its folder" FILE Lib/Image/CMakeLists.txt
  REPLACE "LINKS Image WindowTestSupport" WITH "LINKS Image Window"
  EXPECT "Lib_Image_headless_tests of Lib/Image links Window of Lib/Window")
crossing(NAME "an include folder" FILE Src/Dialogs/CMakeLists.txt
  WITH "target_include_directories(Dialogs PRIVATE \"$<BUILD_INTERFACE:\${CMAKE_SOURCE_DIR}/Src/Mask>\")"
  EXPECT "Dialogs of Src/Dialogs reads the include folder ${tree}/Src/Mask of Src/Mask")
crossing(NAME "a file of another folder compiled" FILE Src/Algorithm/CMakeLists.txt
  WITH "target_sources(Algorithm PRIVATE ../Dialogs/Dialogs.cpp)"
  EXPECT "Algorithm of Src/Algorithm compiles ${tree}/Src/Dialogs/Dialogs.cpp of Src/Dialogs")
crossing(NAME "a relative include reaching across" FILE Lib/Image/Image.cpp
  WITH "#include \"../../Src/Dialogs/Dialogs.h\""
  EXPECT "Lib/Image/Image.cpp includes \"../../Src/Dialogs/Dialogs.h\", a file of Src/Dialogs, which the layer table does not let Lib/Image use")
crossing(NAME "an include from the top of the tree" FILE Src/Dialogs/Dialogs.h
  WITH "#include \"Src/Mask/Mask.h\""
  EXPECT "Src/Dialogs/Dialogs.h includes \"Src/Mask/Mask.h\", a file of Src/Mask")
crossing(NAME "a test's include of a folder above" FILE Lib/Image/tests/Image_test.cpp
  WITH "#include \"../../Window/Window.h\""
  EXPECT "Lib/Image/tests/Image_test.cpp includes \"../../Window/Window.h\", a file of Lib/Window")
crossing(NAME "a link the table does not name" FILE Src/Mask/CMakeLists.txt
  REPLACE "LINKS Dialogs" WITH "LINKS Dialogs Image"
  EXPECT "Src/Mask links Lib/Image, which its entry of the layer table does not name")
crossing(NAME "a named folder not linked" FILE Src/Dialogs/CMakeLists.txt
  REPLACE "LINKS Algorithm Window" WITH "LINKS Algorithm Image"
  EXPECT "Src/Dialogs's entry of the layer table names Lib/Window, which it does not link")
crossing(NAME "a table that names a folder below" FILE Layers.cmake
  REPLACE "Lib/Image:      Lib/utility" WITH "Lib/Image:      Lib/utility Src/Mask"
  EXPECT "The layer table lets Lib/Image use Src/Mask, which is no folder above it")

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
