# pelmora_library(NAME LIBS...): one static library per source folder, made of every .cpp in the
# folder and its sub-folders.
function(pelmora_library name)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    # A layer without code yet: an interface target, so that the layers above can link it already.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# pelmora_test_suite(NAME [GUI] LIBS...): one GoogleTest executable made of every .cpp in the
# current tests folder. Tests that need no display are labelled "nodisplay" (the sanitizer run
# takes those); GUI suites are labelled "gui" and run under Xvfb. TSAN makes the label
# "nodisplay-tsan" (selected by both "-L nodisplay" and "-L tsan"): the ThreadSanitizer step of
# ./test.sh runs those suites. GUI suites get their main from guitestmain
# (tests/support/gui: a running wx main loop, failing asserts) and are skipped without PELMORA_GUI.
function(pelmora_test_suite name)
  cmake_parse_arguments(T "GUI;TSAN" "" "" ${ARGN})
  if(T_GUI AND NOT PELMORA_GUI)
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${T_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PELMORA_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
                                             PELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(${name} runtime_data)
  set(_lock)
  if(T_GUI)
    set(_label gui)
    target_link_libraries(${name} PRIVATE guitestmain wx::gui)
    # All GUI tests share one X display: one at a time, so that screenshots and simulated
    # clicks and keys meet only the test's own windows (other suites still run beside them).
    set(_lock RESOURCE_LOCK x_display)
  else()
    set(_label nodisplay)
    if(T_TSAN)
      # One label that both "-L nodisplay" and "-L tsan" select (ctest matches labels by regular
      # expression): a list of two labels does not survive test discovery's property passing.
      set(_label nodisplay-tsan)
    endif()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PELMORA_BIN_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${_label}" TIMEOUT 300 ${_lock})
endfunction()

# pelmora_fuzzer(NAME SOURCE LIBS...): a libFuzzer target, built only in the fuzz build.
function(pelmora_fuzzer name source)
  if(PELMORA_FUZZ)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY PELMORA_FUZZERS ${name})
  endif()
endfunction()

# Sub-folders that hold a CMakeLists.txt of their own, added in name order.
function(pelmora_add_subdirs)
  file(GLOB _dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _dirs)
  foreach(d IN LISTS _dirs)
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
