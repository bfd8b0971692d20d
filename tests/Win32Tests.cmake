# The Windows build's tests, run under Wine (the toolchain file's emulator): the suites of the
# shared code that need nothing of Linux, and the Win32 side of the platform layer.

# Debian ships GoogleTest as sources for other toolchains: built here with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

set(shared_suites
  platform/test_format.cpp platform/test_sys_utils.cpp platform/test_type_info.cpp platform/test_components.cpp
  platform/test_encoding.cpp platform/test_graphics.cpp platform/test_ini_files.cpp platform/test_propinfo.cpp
  platform/test_stamp.cpp platform/test_streams.cpp platform/test_string_list.cpp platform/test_unicode.cpp
  util/test_object_list.cpp
  log/test_log_manager.cpp log/test_message.cpp log/test_session_documents.cpp
  log/test_thread_buffer.cpp log/test_transport.cpp log/test_window_message_names.cpp)
list(TRANSFORM shared_suites PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
file(GLOB win32_suites CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/*.cpp)

add_executable(vantrel_unit_tests ${shared_suites} ${win32_suites})
target_link_libraries(vantrel_unit_tests PRIVATE vantrel-internal GTest::gtest GTest::gtest_main)
target_include_directories(vantrel_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vantrel_target_defaults(vantrel_unit_tests)
# One Wine process for the whole program: Wine takes most of a second to start a program, which
# a test of its own each would pay hundreds of times.
add_test(NAME win32.unit COMMAND vantrel_unit_tests --gtest_brief=1)
set_tests_properties(win32.unit PROPERTIES LABELS unit TIMEOUT 300)

# End to end: the tools as Windows processes, talking through real window messages.
if(TARGET vantrel-console AND TARGET vantrel-log)
  file(GLOB win32_e2e_suites CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/win32/*.cpp)
  add_executable(vantrel_test_crash ${CMAKE_CURRENT_SOURCE_DIR}/programs/win32/vantrel_test_crash.cpp)
  target_link_libraries(vantrel_test_crash PRIVATE vantrel-internal)
  target_include_directories(vantrel_test_crash PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  vantrel_target_defaults(vantrel_test_crash)
  add_executable(vantrel_e2e_tests ${win32_e2e_suites})
  target_link_libraries(vantrel_e2e_tests PRIVATE vantrel-internal GTest::gtest GTest::gtest_main)
  target_include_directories(vantrel_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(vantrel_e2e_tests PRIVATE VANTREL_CONSOLE_EXE="$<TARGET_FILE:vantrel-console>"
                                                       VANTREL_LOG_EXE="$<TARGET_FILE:vantrel-log>"
                                                       VANTREL_CRASH_EXE="$<TARGET_FILE:vantrel_test_crash>")
  add_dependencies(vantrel_e2e_tests vantrel-console vantrel-log vantrel_test_crash)
  vantrel_target_defaults(vantrel_e2e_tests)
  add_test(NAME win32.e2e COMMAND vantrel_e2e_tests --gtest_brief=1)
  set_tests_properties(win32.e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()
