# Every outside library the project links, found once and offered as a target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The toolkit frame hands window drags to the window manager through GTK itself.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(velmora_gif INTERFACE)
target_link_libraries(velmora_gif INTERFACE ${GIF_LIBRARY})
target_include_directories(velmora_gif INTERFACE ${GIF_INCLUDE_DIR})
add_library(Velmora::gif ALIAS velmora_gif)

# wxWidgets through wx-config: wxBase alone for the image and algorithm libraries,
# the GTK toolkit only for the interface.
find_program(WX_CONFIG wx-config REQUIRED)
function(velmora_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs} OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs} OUTPUT_VARIABLE ldflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  # wxBase's flags switch the GUI off in wx's headers, and would do so in every interface
  # target that uses a wxBase library too; linking wxBase alone keeps the GUI out already.
  list(REMOVE_ITEM cflags "-DwxUSE_GUI=0")
  separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
  add_library(${name} INTERFACE)
  target_compile_options(${name} INTERFACE ${cflags})
  target_link_libraries(${name} INTERFACE ${ldflags})
endfunction()
velmora_wx_target(velmora_wxbase "base")
# The XML reader of wxBase, for the dialog layouts.
velmora_wx_target(velmora_wxxml "xml,base")
# The sockets of wxBase, for the task upload.
velmora_wx_target(velmora_wxnet "net,base")
velmora_wx_target(velmora_wxgui "core,base,xml,adv,html,net")
add_library(Velmora::wxbase ALIAS velmora_wxbase)
add_library(Velmora::wxxml ALIAS velmora_wxxml)
add_library(Velmora::wxnet ALIAS velmora_wxnet)
add_library(Velmora::wxgui ALIAS velmora_wxgui)

find_program(XVFB_RUN xvfb-run)
