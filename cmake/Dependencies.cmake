# Debian's wxWidgets is found through wx-config and gives no imported targets,
# so the variables of each component set are wrapped in INTERFACE targets.
function(vornelstead_wrap_wx target)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${target} INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${target} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
vornelstead_wrap_wx(vornelstead_wx_base)
if(VORNELSTEAD_BUILD_GUI)
  unset(wxWidgets_LIBRARIES)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
  vornelstead_wrap_wx(vornelstead_wx_gui)
endif()

find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# The probes' asynchronous name resolver.
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
if(VORNELSTEAD_BUILD_GUI)
  pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
  # The desktop notifications over D-Bus.
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
  # The accessible names and roles of the program's own controls.
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  # The tray as a StatusNotifierItem, where the desktop has a watcher.
  pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
endif()
if(VORNELSTEAD_BUILD_MONITOR OR VORNELSTEAD_BUILD_GUI)
  # Both programs' command lines.
  find_package(CLI11 2 REQUIRED CONFIG)
endif()
if(VORNELSTEAD_BUILD_MONITOR OR VORNELSTEAD_BUILD_GUI)
  # The metrics endpoint's web configuration file (YAML).
  pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
endif()
if(VORNELSTEAD_BUILD_BENCH AND NOT VORNELSTEAD_SANITIZE)
  # The metrics benchmark compares the board with prometheus-cpp's serializer.
  find_package(prometheus-cpp REQUIRED CONFIG)
endif()
if(VORNELSTEAD_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VORNELSTEAD_BUILD_BENCH AND NOT VORNELSTEAD_SANITIZE)
  find_package(benchmark REQUIRED)
endif()
