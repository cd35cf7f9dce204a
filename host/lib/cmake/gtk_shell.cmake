# The real window shell on GTK 3 and WebKitGTK, the application executable, and the tests that drive the
# real windows under Xvfb.
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
# The tray's menu over the dbusmenu protocol; X11 for the tray and the global shortcut's key grab.
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# The screens' built files go into the binary as a GResource bundle. The list is made at build time from
# the directory itself; the depfile from glib-compile-resources rebuilds the bundle when a file changes.
set(NEUGEUT_SCREENS_DIR "${PROJECT_SOURCE_DIR}/ui/dist" CACHE PATH "The screens' built files")
set(screens_xml "${CMAKE_CURRENT_BINARY_DIR}/screens.gresource.xml")
set(screens_c "${CMAKE_CURRENT_BINARY_DIR}/screens_resources.c")
add_custom_target(neugeut_screens_list
  COMMAND ${CMAKE_COMMAND} -DSCREENS_DIR=${NEUGEUT_SCREENS_DIR} -DOUTPUT=${screens_xml}
          -DPREFIX=/app/neugeut/desktop/screens -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/list_screens.cmake
  BYPRODUCTS ${screens_xml}
  COMMENT "Listing the screens' built files"
  VERBATIM)
add_custom_command(
  OUTPUT ${screens_c}
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${NEUGEUT_SCREENS_DIR} --generate-source
          --c-name=neugeut_screens --internal --target=${screens_c}
          --dependency-file=${screens_c}.d ${screens_xml}
  DEPENDS ${screens_xml} neugeut_screens_list
  DEPFILE ${screens_c}.d
  COMMENT "Bundling the screens into the binary"
  VERBATIM)
# The generated source registers nothing by itself (--internal); the shell looks files up in it.
add_library(neugeut_screens_bundle STATIC ${screens_c})
target_link_libraries(neugeut_screens_bundle PRIVATE PkgConfig::WEBKITGTK)
set_source_files_properties(${screens_c} PROPERTIES COMPILE_OPTIONS "-w")

# The application icon goes into the binary the same way, for the windows and the tray.
set(icons_c "${CMAKE_CURRENT_BINARY_DIR}/icons_resources.c")
set(icons_xml "${CMAKE_CURRENT_SOURCE_DIR}/gtk/icons.gresource.xml")
add_custom_command(
  OUTPUT ${icons_c}
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${PROJECT_SOURCE_DIR}/assets/icon --generate-source
          --c-name=neugeut_icons --internal --target=${icons_c} --dependency-file=${icons_c}.d ${icons_xml}
  DEPENDS ${icons_xml}
  DEPFILE ${icons_c}.d
  COMMENT "Bundling the application icon into the binary"
  VERBATIM)
add_library(neugeut_icons_bundle STATIC ${icons_c})
target_link_libraries(neugeut_icons_bundle PRIVATE PkgConfig::WEBKITGTK)
set_source_files_properties(${icons_c} PROPERTIES COMPILE_OPTIONS "-w")

add_library(neugeut_host_gtk STATIC
  gtk/app_icon.cpp
  gtk/bridge_scripts.cpp
  gtk/driver.cpp
  gtk/gtk_shell.cpp
  gtk/gtk_shortcuts.cpp
  gtk/gtk_tray.cpp
  gtk/gtk_window.cpp
  gtk/offline_page.cpp
  gtk/portal_shortcuts.cpp
  gtk/rendering.cpp
  gtk/screen_assets.cpp
  gtk/status_notifier.cpp
  gtk/x11_shortcuts.cpp
  gtk/x11_window.cpp)
target_link_libraries(neugeut_host_gtk
  PUBLIC neugeut_host_core PkgConfig::WEBKITGTK PkgConfig::DBUSMENU
  PRIVATE neugeut_screens_bundle neugeut_icons_bundle PkgConfig::X11)

# The update channel's network and files on Linux, and the local service the application starts.
find_package(CURL REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
add_library(neugeut_host_linux STATIC linux/local_service.cpp linux/update_system.cpp)
target_link_libraries(neugeut_host_linux PUBLIC neugeut_host_core PRIVATE CURL::libcurl PkgConfig::LIBARCHIVE)

# The update channel's settings: the manifest's HTTPS address and the maker's minisign public key (Base64
# of the public key file). A build without them (every local build) answers a check with a clear error.
set(NEUGEUT_UPDATE_MANIFEST_URL "" CACHE STRING "HTTPS address of the update manifest (latest.json)")
set(NEUGEUT_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 of the minisign public key file that signs updates")

# The backend address and the update settings are the build settings the application has; they reach
# only the entry point.
add_executable(neugeut-desktop main.cpp)
target_compile_definitions(neugeut-desktop PRIVATE NEUGEUT_BACKEND_URL="${NEUGEUT_SUPABASE_URL}"
  NEUGEUT_UPDATE_MANIFEST_URL="${NEUGEUT_UPDATE_MANIFEST_URL}"
  NEUGEUT_UPDATE_PUBLIC_KEY="${NEUGEUT_UPDATE_PUBLIC_KEY}")
target_link_libraries(neugeut-desktop PRIVATE neugeut_host_gtk neugeut_host_linux)

# Without a display the application says why it cannot start, in one line on the error output, and ends
# with a failure.
add_test(NAME neugeut_desktop_without_display
  COMMAND sh -c "out=$(env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" 2>&1); code=$?; echo \"$out\"; \
                 [ $code -eq 1 ] && [ $(echo \"$out\" | wc -l) -eq 1 ] && echo \"$out\" | grep -q '^느긋살이 앱을 실행하지 못했어요: .'"
          $<TARGET_FILE:neugeut-desktop>)

# The shell's parts that need no display.
add_executable(neugeut_host_gtk_tests tests/gtk/main_thread_test.cpp tests/gtk/rendering_test.cpp)
target_link_libraries(neugeut_host_gtk_tests PRIVATE neugeut_host_gtk GTest::gtest_main)
gtest_discover_tests(neugeut_host_gtk_tests)

# The real windows under Xvfb: each test runs in its own process on its own virtual display.
add_executable(neugeut_host_window_tests
  tests/xvfb/host_windows_test.cpp tests/xvfb/window_requests.cpp tests/xvfb/x_desktop.cpp)
target_compile_definitions(neugeut_host_window_tests PRIVATE
  NEUGEUT_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/window-tests")
target_link_libraries(neugeut_host_window_tests PRIVATE neugeut_host_gtk PkgConfig::X11 GTest::gtest_main)
set_property(TARGET neugeut_host_window_tests PROPERTY
  CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/tests/xvfb/under-xvfb)
gtest_discover_tests(neugeut_host_window_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# The tray and the assistant shortcut against real peers: each test on its own virtual display and its own
# private session bus, beside Debian's XEmbed tray and xdotool.
add_executable(neugeut_host_tray_tests
  tests/xvfb/bus_peer.cpp
  tests/xvfb/shortcuts_portal.cpp
  tests/xvfb/status_notifier_watcher.cpp
  tests/xvfb/tray_test.cpp
  tests/xvfb/window_requests.cpp
  tests/xvfb/x_desktop.cpp)
target_compile_definitions(neugeut_host_tray_tests PRIVATE
  NEUGEUT_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/tray-tests"
  NEUGEUT_ICON_DIR="${PROJECT_SOURCE_DIR}/assets/icon"
  NEUGEUT_DESKTOP_BIN="$<TARGET_FILE:neugeut-desktop>")
target_link_libraries(neugeut_host_tray_tests PRIVATE neugeut_host_gtk PkgConfig::X11 GTest::gtest_main)
add_dependencies(neugeut_host_tray_tests neugeut-desktop)
set_property(TARGET neugeut_host_tray_tests PROPERTY
  CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/tests/xvfb/under-xvfb-and-bus)
gtest_discover_tests(neugeut_host_tray_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# The desktop entry the package installs: valid, and naming the icon and the window class the host uses.
# Without desktop-file-validate (desktop-file-utils, which the set-up installs) the test fails and says so.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
add_test(NAME neugeut_desktop_entry
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/check-desktop-entry ${DESKTOP_FILE_VALIDATE}
          ${PROJECT_SOURCE_DIR}/host/share/applications/app.neugeut.desktop.desktop)

# The benchmark build of the application (host/bench/run compares it with Chromium).
add_subdirectory(${PROJECT_SOURCE_DIR}/host/bench ${PROJECT_BINARY_DIR}/host/bench)

# The update channel against an HTTPS update host whose test authority only this test program trusts,
# with archives signed by the minisign tool.
find_package(OpenSSL 3 REQUIRED)
add_executable(neugeut_update_tests tests/update/local_service_test.cpp tests/update/update_channel_test.cpp
  tests/update/update_server.cpp)
target_link_libraries(neugeut_update_tests PRIVATE neugeut_host_linux OpenSSL::SSL GTest::gtest_main)
add_test(NAME neugeut_update_tests COMMAND neugeut_update_tests)
# Figures of the update channel (host/lib/bench/run).
add_executable(neugeut_update_bench bench/update_bench.cpp tests/update/update_server.cpp)
target_link_libraries(neugeut_update_bench PRIVATE neugeut_host_linux OpenSSL::SSL)

# scripts/package and the bundle's install.sh in a temporary home.
add_test(NAME neugeut_package_install COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/package_install_test.sh)
