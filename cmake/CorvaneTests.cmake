# One GoogleTest program per subsystem folder under tests/: every *_test.cpp of
# tests/<subsystem>/ and its sub-folders goes into test_<subsystem>.exe, registered as one CTest
# entry (each start of Wine costs about a second).
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB CORVANE_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/common/*.cpp)
add_library(corvane_testsupport STATIC ${CORVANE_TEST_SUPPORT})
target_include_directories(corvane_testsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests/common)
target_link_libraries(corvane_testsupport PUBLIC gtest corvane_core)
# Test data and the checkout as Wine sees them (drive Z: is the root).
target_compile_definitions(corvane_testsupport PUBLIC
  CORVANE_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
  CORVANE_BINARY_DIR="Z:${CMAKE_BINARY_DIR}")

file(GLOB CORVANE_TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${CORVANE_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "common" OR NOT sources)
    continue()
  endif()
  add_executable(test_${name} ${sources})
  # Every test program carries the framework's resources (dialog templates).
  if(TARGET corvane_resources)
    target_sources(test_${name} PRIVATE $<TARGET_OBJECTS:corvane_resources>)
  endif()
  target_link_libraries(test_${name} PRIVATE corvane_testsupport gtest_main -static)
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 1200 ENVIRONMENT "WINEDEBUG=-all")
  # A test program may need run-time modules built beside it (plug-ins,
  # maker modules); they land in the same folder.
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  get_property(modules GLOBAL PROPERTY CORVANE_TEST_MODULES_${name})
  if(modules)
    add_dependencies(test_${name} ${modules})
  endif()
endforeach()
