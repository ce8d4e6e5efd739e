# What the headless monitor installs beside its program (component
# "monitor"): the systemd system and user units and its man page.
if(NOT TARGET vornelstead-monitor)
  file(REMOVE ${CMAKE_BINARY_DIR}/linux/has-monitor)
  return()
endif()
include(GNUInstallDirs)
set(VORNELSTEAD_LINUX_DIR ${CMAKE_SOURCE_DIR}/resources/linux)

# The units name the program by its absolute path, which is known only when
# installing (cmake --install --prefix, or the package's /usr): they are
# written then, into the staging folder when there is one.
foreach(unit IN ITEMS system user)
  set(source ${VORNELSTEAD_LINUX_DIR}/systemd/vornelstead-monitor.service.in)
  if(unit STREQUAL "user")
    set(source ${VORNELSTEAD_LINUX_DIR}/systemd/vornelstead-monitor.user.service.in)
  endif()
  install(CODE "
    set(VORNELSTEAD_MONITOR_BINARY \"\${CMAKE_INSTALL_PREFIX}/bin/vornelstead-monitor\")
    set(unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/${unit}\")
    file(MAKE_DIRECTORY \"\${unit_dir}\")
    configure_file(\"${source}\" \"\${unit_dir}/vornelstead-monitor.service\" @ONLY)
    message(STATUS \"Installing: \${unit_dir}/vornelstead-monitor.service\")
    " COMPONENT monitor)
endforeach()

configure_file(${VORNELSTEAD_LINUX_DIR}/vornelstead-monitor.1 ${CMAKE_BINARY_DIR}/linux/vornelstead-monitor.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/linux/vornelstead-monitor.1.gz
  COMMAND sh -c "gzip -9n -c vornelstead-monitor.1 > vornelstead-monitor.1.gz"
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/linux
  DEPENDS ${CMAKE_BINARY_DIR}/linux/vornelstead-monitor.1
  VERBATIM)
add_custom_target(vornelstead_monitor_man ALL DEPENDS ${CMAKE_BINARY_DIR}/linux/vornelstead-monitor.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/linux/vornelstead-monitor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT monitor)

# The JSON Schemas of the configuration file (--import, --export) and of --list --json.
install(FILES ${CMAKE_SOURCE_DIR}/docs/schema/configuration.schema.json ${CMAKE_SOURCE_DIR}/docs/schema/list.schema.json
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vornelstead-monitor/schema COMPONENT monitor)

# Tells the install and package checks that this build has the monitor.
file(WRITE ${CMAKE_BINARY_DIR}/linux/has-monitor "bin/vornelstead-monitor\n")
