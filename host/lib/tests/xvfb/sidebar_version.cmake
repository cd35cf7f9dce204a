# The screens inside the real host, signed in against a fresh local service that the host's supervisor
# runs on a port it finds free (the host tells the screens where): only when the service is part of this
# build and the screens were built for a local service, whose key they then use.
set(neugeut_service_built OFF)
if(EXISTS "${PROJECT_SOURCE_DIR}/service/CMakeLists.txt" AND (NEUGEUT_ONLY STREQUAL "" OR service IN_LIST NEUGEUT_ONLY))
  set(neugeut_service_built ON)
endif()
set(NEUGEUT_PUBLISHABLE_KEY "sb_publishable_neugeut_local" CACHE STRING "Publishable key the screens use")
if(DEFINED ENV{VITE_SUPABASE_PUBLISHABLE_KEY} AND NOT "$ENV{VITE_SUPABASE_PUBLISHABLE_KEY}" STREQUAL "")
  set(NEUGEUT_PUBLISHABLE_KEY "$ENV{VITE_SUPABASE_PUBLISHABLE_KEY}" CACHE STRING "Publishable key the screens use" FORCE)
endif()
if(neugeut_service_built AND NEUGEUT_SUPABASE_URL MATCHES "^http://127\\.0\\.0\\.1:[0-9]+$")
  add_executable(neugeut_screens_in_host_tests ${CMAKE_CURRENT_LIST_DIR}/sidebar_version_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../update/update_server.cpp)
  target_compile_definitions(neugeut_screens_in_host_tests PRIVATE
    NEUGEUT_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screens-in-host-tests"
    NEUGEUT_PUBLISHABLE_KEY="${NEUGEUT_PUBLISHABLE_KEY}"
    NEUGEUT_SERVICE_BIN="$<TARGET_FILE:neugeut-service>")
  target_link_libraries(neugeut_screens_in_host_tests PRIVATE neugeut_host_gtk neugeut_host_linux neugeut_lol_watcher
                        OpenSSL::SSL GTest::gtest_main)
  add_dependencies(neugeut_screens_in_host_tests neugeut-service)
  set_property(TARGET neugeut_screens_in_host_tests PROPERTY
    CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/under-xvfb)
  gtest_discover_tests(neugeut_screens_in_host_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
endif()
