# ostrane_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>] [SERIAL])
# One GoogleTest executable whose cases CTest discovers one by one.
# MAIN <target> replaces GoogleTest's own main (the Qt tests' main creates the QApplication).
# SERIAL runs its cases alone (a case that measures CPU time must not share the box).
function(ostrane_add_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;LAUNCHER;MAIN" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_MAIN)
    set(T_MAIN GTest::gtest_main)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # gtest_discover_tests reads the launcher when it is called, so set it first.
  if(T_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${T_LAUNCHER})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest ${T_MAIN} GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
      OSTRANE_DEFAULT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
      OSTRANE_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests"
      OSTRANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# ostrane_add_test_helper(<name> SOURCES <files...> [LIBS <targets...>])
# A small program that tests start as a second process.
function(ostrane_add_test_helper name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Threads::Threads)
endfunction()

# ostrane_add_netns_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# Like ostrane_add_test, but discovery and every case run inside a private
# network namespace (testing/netns-run.sh), so each case may bind fixed ports
# (25, 53, 110, 998) and extra loopback addresses such as 127.0.0.2.
function(ostrane_add_netns_test name)
  ostrane_add_test(${name} ${ARGN} LAUNCHER ${CMAKE_SOURCE_DIR}/testing/netns-run.sh)
endfunction()

# Under the sanitizers, leaks LeakSanitizer finds inside the system libraries Qt
# loads (fontconfig, glib, xcb) are suppressed for the Qt tests, and only there.
set(OSTRANE_QT_TEST_ENVIRONMENT "")
if(OSTRANE_SANITIZE)
  set(OSTRANE_QT_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testing/lsan-qt.supp")
endif()

# ostrane_add_qt_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# A GoogleTest executable of Qt widgets: the shared main sets QT_QPA_PLATFORM to
# offscreen when it is unset and creates the QApplication; tests get the scripted
# UI seam (platform/gui/ScriptedUi.h). AUTOMOC is on for these targets only.
function(ostrane_add_qt_test name)
  ostrane_add_test(${name} ${ARGN} MAIN platform_gui_test_main ENVIRONMENT "${OSTRANE_QT_TEST_ENVIRONMENT}")
  _ostrane_make_qt_test(${name})
endfunction()

# ostrane_add_qt_netns_test(<name> ...): ostrane_add_qt_test in a private network namespace.
function(ostrane_add_qt_netns_test name)
  ostrane_add_test(${name} ${ARGN} MAIN platform_gui_test_main ENVIRONMENT "${OSTRANE_QT_TEST_ENVIRONMENT}"
                   LAUNCHER ${CMAKE_SOURCE_DIR}/testing/netns-run.sh)
  _ostrane_make_qt_test(${name})
endfunction()

function(_ostrane_make_qt_test name)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE platform_gui_testing Qt6::Widgets Qt6::Test)
endfunction()

# ostrane_add_user_path_test(<name> TEST <ctest name> SOURCES <files...> PROGRAMS <targets...>
#                            [LIBS <libraries...>] [NETNS]):
# a test that starts the programs as processes under Xvfb and drives them
# through the X server (testing/xuser); it is built after the programs it starts.
# NETNS runs it in a network namespace of its own (for tests that start servers
# on their fixed ports), with its Xvfb inside, where its abstract socket is
# reachable by the programs.
function(ostrane_add_user_path_test name)
  cmake_parse_arguments(ARG "NETNS" "TEST" "SOURCES;PROGRAMS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ostrane_testing ostrane_xuser GTest::gtest_main)
  if(ARG_PROGRAMS)
    add_dependencies(${name} ${ARG_PROGRAMS})
  endif()
  set(wrapper)
  if(ARG_NETNS)
    set(wrapper ${CMAKE_SOURCE_DIR}/testing/netns-run.sh)
  endif()
  add_test(NAME ${ARG_TEST}
           COMMAND ${wrapper} ${CMAKE_SOURCE_DIR}/testing/xvfb-session.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${ARG_TEST} PROPERTIES
      TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;${OSTRANE_QT_TEST_ENVIRONMENT}")
endfunction()
