# Unity batches: a batch file includes a few source files of one target, in
# path order, so that <windows.h> and the inline code and templates of the
# headers they share are compiled once per batch instead of once per file.
# A compiler message still names the member file and its line; configure
# with -DCORVANE_UNITY=OFF to compile every file alone. Batch files include
# their members by paths relative to themselves (build/unity/), so that a
# clone elsewhere makes the same batch files and the compiler cache serves
# it.
#
# File-local names (anonymous namespaces, static functions, macros,
# using-directives) meet the other members of their batch: a file whose
# names clash is renamed where that is trivial, or else listed in its
# target's list of files compiled alone. A clash is mostly a redefinition
# the compiler reports; two helpers of one name and other parameters are
# overloads it does not: scripts/unity-clashes.py (run by the test command)
# fails on both, and on a macro that reaches a later member.
option(CORVANE_UNITY "Compile the library's and the test programs' files in batches" ON)

# corvane_unity_batches(<prefix> <out-var> [BY_FOLDER] [SIZE n] [ALONE files...] SOURCES files...)
# Sets <out-var> to the batch files (build/unity/<prefix>_…_<n>.cpp) and the
# sources left out of them: the files of ALONE (paths relative to the
# checkout) and every file that is not C++. A member's COMPILE_OPTIONS go to
# its batch: files of other options are batched apart. With BY_FOLDER a batch
# never spans two folders, so that a file added to one folder changes the
# batches of that folder only (the compiler cache keeps serving the others).
function(corvane_unity_batches prefix out)
  cmake_parse_arguments(PARSE_ARGV 2 arg "BY_FOLDER" "SIZE" "ALONE;SOURCES")
  set(sources ${arg_SOURCES})
  if(NOT CORVANE_UNITY)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  if(NOT arg_SIZE)
    set(arg_SIZE 8)
  endif()
  list(SORT sources)
  # One pass in path order; each group (folder with BY_FOLDER, options)
  # fills batches of its own, written as they fill, the partial ones at the
  # end in the order their groups first appeared.
  set(result)
  set(groups)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    if(relative IN_LIST arg_ALONE OR NOT source MATCHES "\\.cpp$")
      list(APPEND result ${source})
      continue()
    endif()
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    set(suffix "")
    if(arg_BY_FOLDER)
      get_filename_component(folder ${relative} DIRECTORY)
      set(suffix "_${folder}")
    endif()
    if(options)
      string(APPEND suffix "_${options}")
    endif()
    string(MAKE_C_IDENTIFIER "${suffix}" suffix)
    # The group's variables are named after "g" and its suffix (which may be
    # empty: a list cannot hold an empty element).
    set(group g${suffix})
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(suffix_${group} "${suffix}")
      set(batch_${group} 0)
      set(count_${group} 0)
      set(content_${group} "")
      set(options_${group} ${options})
    endif()
    file(RELATIVE_PATH include ${CMAKE_BINARY_DIR}/unity ${source})
    string(APPEND content_${group} "#include \"${include}\"\n")
    math(EXPR count_${group} "${count_${group}} + 1")
    if(count_${group} EQUAL arg_SIZE)
      corvane_unity_write()
    endif()
  endforeach()
  foreach(group ${groups})
    if(count_${group} GREATER 0)
      corvane_unity_write()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Writes the pending batch of ${group} (a macro: it works on the variables of
# corvane_unity_batches).
macro(corvane_unity_write)
  set(file ${CMAKE_BINARY_DIR}/unity/${prefix}${suffix_${group}}_${batch_${group}}.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "${content_${group}}")
  list(APPEND result ${file})
  # A type in an anonymous namespace of a member, used by a type of another
  # (a test fixture by its tests), draws -Wsubobject-linkage: the batch file
  # is the only user of both, so the warning says nothing there.
  set(file_options ${options_${group}} -Wno-subobject-linkage)
  set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${file_options}")
  math(EXPR batch_${group} "${batch_${group}} + 1")
  set(count_${group} 0)
  set(content_${group} "")
endmacro()
