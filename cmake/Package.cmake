# The Debian package (cpack -G DEB, or scripts/package). It installs under
# /usr; the program finds its data in ../share/vornelstead from its own
# folder, so the build's install prefix does not matter.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornelstead)
set(CPACK_PACKAGE_VENDOR "The Vornelstead developers")
set(CPACK_PACKAGE_CONTACT "The Vornelstead developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop availability monitor for network hosts")
set(CPACK_PACKAGE_DESCRIPTION
  "Vornelstead keeps a list of hosts with the services to watch on each (ICMP echo, TCP, UDP,\n\
HTTP and HTTPS), probes them at a regular interval, shows the newest result of every\n\
service, raises an alarm when one stops answering and keeps a history for statistics.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime libraries from the program's own links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap gives the program cap_net_raw at installation; without it ICMP
# probes need a ping_group_range change, the rest works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin")

set(VORNELSTEAD_PACKAGE_BINARY ${CPACK_PACKAGING_INSTALL_PREFIX}/bin/vornelstead)
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/debian/postinst.in ${CMAKE_BINARY_DIR}/debian/postinst
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# With the headless monitor the files split in two packages: "vornelstead",
# the desktop program (component desktop), and "vornelstead-monitor", the
# monitor with its units and no GTK (component monitor).
if(TARGET vornelstead-monitor)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL desktop monitor)
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME vornelstead)
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst)
  set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_MONITOR_PACKAGE_NAME vornelstead-monitor)
  set(CPACK_COMPONENT_MONITOR_DESCRIPTION "availability monitor for network hosts, without a display\n\
vornelstead-monitor runs Vornelstead's monitoring on a server: it probes the hosts of the catalogue\n\
(ICMP echo, TCP, UDP, HTTP and HTTPS), keeps the history in the same database format as the\n\
desktop program, serves the results to Prometheus and checks single hosts for scripts.\n\
It comes with a systemd system service and a user service.")
  set(VORNELSTEAD_PACKAGE_MONITOR_BINARY ${CPACK_PACKAGING_INSTALL_PREFIX}/bin/vornelstead-monitor)
  foreach(script postinst prerm postrm)
    configure_file(${CMAKE_SOURCE_DIR}/resources/linux/debian/monitor-${script}.in
      ${CMAKE_BINARY_DIR}/debian/monitor/${script} @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  set(CPACK_DEBIAN_MONITOR_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian/monitor/postinst ${CMAKE_BINARY_DIR}/debian/monitor/prerm
    ${CMAKE_BINARY_DIR}/debian/monitor/postrm)
endif()

include(CPack)
