# The install (cmake --install BUILD --prefix PREFIX) and its Debian package (cpack -G DEB):
# the program in bin/, its data files in share/velmora/, the manual in share/doc/velmora/, and
# what the desktop needs to list it, show its icon and open photos and projects with it.
include(GNUInstallDirs)

set(VELMORA_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/desktop)
set(VELMORA_MANUAL "Velmora 8_User_Manual .pdf")

if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The extraction tools a user runs from the shell.
foreach(tool velmora-matte velmora-chroma)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/Resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora
  PATTERN ${VELMORA_MANUAL} EXCLUDE)
install(FILES "${CMAKE_SOURCE_DIR}/Resources/${VELMORA_MANUAL}" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

install(FILES ${VELMORA_DESKTOP_DIR}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELMORA_DESKTOP_DIR}/velmora-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME velmora.xml)
install(DIRECTORY ${VELMORA_DESKTOP_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The metadata's file types are the desktop entry's, so the two never disagree.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMORA_DESKTOP_DIR}/velmora.desktop)
file(STRINGS ${VELMORA_DESKTOP_DIR}/velmora.desktop mime_line REGEX "^MimeType=")
string(REGEX MATCHALL "[a-z0-9.+-]+/[a-z0-9.+-]+" mime_types "${mime_line}")
set(VELMORA_MEDIATYPES "")
foreach(type IN LISTS mime_types)
  string(APPEND VELMORA_MEDIATYPES "    <mediatype>${type}</mediatype>\n")
endforeach()
string(REGEX REPLACE "\n$" "" VELMORA_MEDIATYPES "${VELMORA_MEDIATYPES}")
set(VELMORA_METAINFO ${CMAKE_BINARY_DIR}/org.velmora.Velmora.metainfo.xml)
configure_file(${VELMORA_DESKTOP_DIR}/velmora.metainfo.xml.in ${VELMORA_METAINFO} @ONLY)
install(FILES ${VELMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The package: its dependencies are the Debian libraries the installed programs link, as
# dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo editor that cuts objects out of photographs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Velmora cuts objects out of photographs: mark what to keep and drop, or sample a blue or "
  "green backdrop, and it computes a soft matte to refine, put on a new background or save with "
  "transparency. Around it: a layered editor, adjustments and filters, an album with tags and "
  "search, merges, batch schemes and printing.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Help opens the manual with the desktop's opener; the interface and the text tool draw in
# Liberation Sans and DejaVu Sans; the next start names a crash trace's functions with addr2line.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-liberation2, fonts-dejavu-core, binutils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example/")
include(CPack)

# The install into a temporary prefix, validated, started and packaged (desktop/tests).
if(VELMORA_PYTHON3 AND TARGET velmora)
  add_test(NAME DesktopInstall
    COMMAND ${VELMORA_PYTHON3} -B -m unittest discover -v -s ${VELMORA_DESKTOP_DIR}/tests -p "*_test.py")
  set_tests_properties(DesktopInstall PROPERTIES LABELS gui ENVIRONMENT VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR}
    TIMEOUT 600)
endif()
