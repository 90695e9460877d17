# Benchmarks: bench/<subsystem>/<Name>.cpp each build into their own program
# bench_<Name>.exe (every benchmark has its own main), outside the default
# test run. bench/common/ holds what every benchmark shares (the clock, the
# failure report) and brings the tests' support along, so a benchmark can run
# the reference tools on the Linux side (corvane_test::RunHostCommand).
# Files named *Support.cpp in a subsystem folder are shared by that folder's
# benchmarks.
# The tests' window support checks the texts of the windows it pictures
# with GoogleTest's expectations, so the benchmarks link GoogleTest too.
if(NOT TARGET gtest)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
file(GLOB CORVANE_BENCH_COMMON CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/common/*.cpp)
add_library(corvane_benchsupport STATIC ${CORVANE_BENCH_COMMON} ${CMAKE_SOURCE_DIR}/tests/common/TestSupport.cpp
                                       ${CMAKE_SOURCE_DIR}/tests/common/TestSupportPortable.cpp
                                       ${CMAKE_SOURCE_DIR}/tests/common/WindowTestSupport.cpp
                                       ${CMAKE_SOURCE_DIR}/tests/common/WindowTextCheck.cpp)
target_include_directories(corvane_benchsupport PUBLIC ${CMAKE_SOURCE_DIR}/bench/common ${CMAKE_SOURCE_DIR}/tests/common)
target_link_libraries(corvane_benchsupport PUBLIC gtest corvane_core)
target_compile_definitions(corvane_benchsupport PUBLIC
  CORVANE_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
  CORVANE_BINARY_DIR="Z:${CMAKE_BINARY_DIR}")

file(GLOB CORVANE_BENCH_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/bench/*)
foreach(dir ${CORVANE_BENCH_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "common")
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(support ${sources})
  list(FILTER support INCLUDE REGEX "Support\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "Support\\.cpp$")
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(bench_${name} ${source} ${support})
    target_link_libraries(bench_${name} PRIVATE corvane_benchsupport corvane_core -static)
    # Benchmarks that open dialogs need the framework's templates.
    if(TARGET corvane_resources)
      target_sources(bench_${name} PRIVATE $<TARGET_OBJECTS:corvane_resources>)
    endif()
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    # The engine loads the maker's metadata library from beside the program,
    # and every record's Exif values come through it: a benchmark built on
    # its own must bring it along.
    if(TARGET TalExifLib)
      add_dependencies(bench_${name} TalExifLib)
    endif()
    if(TARGET TalGloss AND dir MATCHES "/metadata$")
      add_dependencies(bench_${name} TalGloss)
    endif()
  endforeach()
endforeach()
