# The compiler cache hashes the bytes of a precompiled header that a file
# starts with, and GCC's precompiled headers hold the paths of the build that
# made them: a clone in another folder found nothing in the cache and
# compiled every file again. Beside each precompiled header therefore lies a
# checksum of what it is made of (the compiler, and the headers it includes
# as the preprocessor reads them, with the definitions every file gets); the
# cache hashes that file instead (CCACHE_PCH_EXTSUM, set in scripts/env.sh).
# The options of each file are hashed with the file itself, as always.
#
# corvane_pch_checksum(<target> INCLUDES <dir>... HEADERS <header>...)
function(corvane_pch_checksum target)
  cmake_parse_arguments(PCH "" "" "INCLUDES;HEADERS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/${target}.dir)
  set(source "")
  foreach(header ${PCH_HEADERS})
    string(APPEND source "#include <${header}>\n")
  endforeach()
  file(WRITE ${dir}/pch-checksum.cpp "${source}")
  set(flags)
  foreach(include ${PCH_INCLUDES})
    list(APPEND flags -I${include})
  endforeach()
  get_directory_property(definitions DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_DEFINITIONS)
  foreach(definition ${definitions})
    list(APPEND flags -D${definition})
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} --version OUTPUT_VARIABLE version)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -E -P ${flags} ${dir}/pch-checksum.cpp
                  OUTPUT_VARIABLE preprocessed RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the headers of ${target}'s precompiled header do not preprocess")
  endif()
  string(SHA256 digest "${version}${preprocessed}")
  file(WRITE ${dir}/cmake_pch.hxx.gch.sum "${digest}\n")
endfunction()
