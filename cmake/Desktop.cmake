# Everything a Linux desktop expects around the program: the desktop entry,
# the AppStream file, the man page and the icons. The program, its language
# files, help pages and alarm sound are installed where they are built.
include(GNUInstallDirs)

set(VORNELSTEAD_LINUX_DIR ${CMAKE_SOURCE_DIR}/resources/linux)
set(VORNELSTEAD_SCREENSHOT_URL
  "https://vornelstead.org/screenshots" CACHE STRING
  "Where the screenshots of docs/ are published, for the AppStream file")

install(FILES ${VORNELSTEAD_LINUX_DIR}/vornelstead.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${VORNELSTEAD_LINUX_DIR}/org.vornelstead.vornelstead.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/linux/org.vornelstead.vornelstead.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/linux/org.vornelstead.vornelstead.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The man page, compressed as Debian installs them (-n: no time stamp, so
# the package is the same on every build).
configure_file(${VORNELSTEAD_LINUX_DIR}/vornelstead.1 ${CMAKE_BINARY_DIR}/linux/vornelstead.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/linux/vornelstead.1.gz
  COMMAND sh -c "gzip -9n -c vornelstead.1 > vornelstead.1.gz"
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/linux
  DEPENDS ${CMAKE_BINARY_DIR}/linux/vornelstead.1
  VERBATIM)
add_custom_target(vornelstead_man ALL DEPENDS ${CMAKE_BINARY_DIR}/linux/vornelstead.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/linux/vornelstead.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The application image as a scalable icon, and PNGs at the sizes menus and
# docks ask for, rendered from it at build time.
set(VORNELSTEAD_ICON_SVG ${CMAKE_SOURCE_DIR}/resources/vornelstead.svg)
if(EXISTS ${VORNELSTEAD_ICON_SVG})
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  install(FILES ${VORNELSTEAD_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  set(icons)
  foreach(size 16 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/vornelstead.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio
              --output ${png} ${VORNELSTEAD_ICON_SVG}
      DEPENDS ${VORNELSTEAD_ICON_SVG}
      VERBATIM)
    list(APPEND icons ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(vornelstead_icons ALL DEPENDS ${icons})
endif()

# Tells the install and package checks whether this build has the program.
if(TARGET vornelstead)
  file(WRITE ${CMAKE_BINARY_DIR}/linux/has-program "bin/vornelstead\n")
else()
  file(REMOVE ${CMAKE_BINARY_DIR}/linux/has-program)
endif()
