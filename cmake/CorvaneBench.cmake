# Benchmarks: bench/<subsystem>/<Name>.cpp each build into their own program
# bench_<Name>.exe (every benchmark has its own main), outside the default
# test run. Files named *Support.cpp are shared by the folder's benchmarks.
file(GLOB CORVANE_BENCH_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/bench/*)
foreach(dir ${CORVANE_BENCH_DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(support ${sources})
  list(FILTER support INCLUDE REGEX "Support\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "Support\\.cpp$")
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(bench_${name} ${source} ${support})
    target_link_libraries(bench_${name} PRIVATE corvane_core -static)
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endforeach()
