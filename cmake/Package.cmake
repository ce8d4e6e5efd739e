# The Debian package (cpack -G DEB, or scripts/package). It installs under
# /usr; the program finds its data in ../share/vornelstead from its own
# folder, so the build's install prefix does not matter.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornelstead)
set(CPACK_PACKAGE_VENDOR "The Vornelstead developers")
set(CPACK_PACKAGE_CONTACT "Vornelstead maintainers <packages@vornelstead.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORNELSTEAD_HOMEPAGE}")
# Both packages come from one source, whose changelog both carry.
set(CPACK_DEBIAN_PACKAGE_SOURCE vornelstead)
# Each package's description starts with its own synopsis (CPack would put
# CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of both, so it stays unset); the
# lines stay within 80 columns.
set(VORNELSTEAD_DESKTOP_DESCRIPTION "availability monitor for network hosts, on the desktop\n\
Vornelstead keeps a list of hosts with the services to watch on each\n\
(ICMP echo, TCP, UDP, HTTP and HTTPS), probes them at a regular interval,\n\
shows the newest result of every service in its window, raises an alarm\n\
when one stops answering and keeps a history for statistics.")
set(VORNELSTEAD_MONITOR_DESCRIPTION "availability monitor for network hosts, without a display\n\
vornelstead-monitor runs Vornelstead's monitoring on a server: it probes the\n\
hosts of the catalogue (ICMP echo, TCP, UDP, HTTP and HTTPS), keeps the\n\
history in the same database format as the desktop program, serves the\n\
results to Prometheus and checks single hosts for scripts.\n\
It comes with a systemd system service and a user service.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${VORNELSTEAD_DESKTOP_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(GNUInstallDirs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime libraries from the program's own links (dpkg-shlibdeps), after
# setcap, which gives the programs cap_net_raw at installation.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin")

# /usr/share/doc/<package>: the copyright file and the changelog, compressed
# as Debian installs them (-n: no time stamp, so the package is the same on
# every build).
set(VORNELSTEAD_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/resources/linux/debian)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND sh -c "gzip -9n -c '${VORNELSTEAD_DEBIAN_DIR}/changelog' > '${CMAKE_BINARY_DIR}/debian/changelog.gz'"
  DEPENDS ${VORNELSTEAD_DEBIAN_DIR}/changelog
  VERBATIM)
add_custom_target(vornelstead_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
set(VORNELSTEAD_DOC_PACKAGES desktop:vornelstead)
if(TARGET vornelstead-monitor)
  list(APPEND VORNELSTEAD_DOC_PACKAGES monitor:vornelstead-monitor)
endif()
foreach(entry ${VORNELSTEAD_DOC_PACKAGES})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 component)
  list(GET parts 1 package)
  install(FILES ${VORNELSTEAD_DEBIAN_DIR}/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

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
  set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "${VORNELSTEAD_DESKTOP_DESCRIPTION}")
  set(CPACK_DEBIAN_MONITOR_PACKAGE_NAME vornelstead-monitor)
  set(CPACK_DEBIAN_MONITOR_DESCRIPTION "${VORNELSTEAD_MONITOR_DESCRIPTION}")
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
