# One GoogleTest program per subsystem folder under tests/: every *_test.cpp of
# tests/<subsystem>/ and its sub-folders goes into test_<subsystem>.exe, registered as one CTest
# entry (each start of Wine costs about a second).
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB CORVANE_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/common/*.cpp)
# The POSIX helpers belong to the native sanitizer build (cmake/sanitize/).
list(FILTER CORVANE_TEST_SUPPORT EXCLUDE REGEX "TestSupportNative\\.cpp$")
# Test code is compiled at -O1: it checks the same code as -O2 at a fraction
# of the compile time (the library under test keeps its own flags).
set(CORVANE_TEST_OPTIONS -O1)
add_library(corvane_testsupport STATIC ${CORVANE_TEST_SUPPORT})
target_compile_options(corvane_testsupport PRIVATE ${CORVANE_TEST_OPTIONS})
target_include_directories(corvane_testsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests/common)
target_link_libraries(corvane_testsupport PUBLIC gtest corvane_core)
# Test data and the checkout as Wine sees them (drive Z: is the root); the
# test files ask corvane_test::DataPath and BuildFolder, so that their
# command lines name no folder of this checkout (the compiler cache then
# serves a clone elsewhere).
target_compile_definitions(corvane_testsupport PRIVATE
  CORVANE_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
  CORVANE_BINARY_DIR="Z:${CMAKE_BINARY_DIR}")

# Test files are compiled in batches (cmake/CorvaneUnity.cmake): each batch
# file includes CORVANE_TEST_BATCH test files of one program, in path order,
# so that GoogleTest's templates and the inline code of the headers are
# compiled once per batch instead of once per file (the test programs' files
# take about half the CPU time of their one-by-one build this way). A test
# file whose file-local names clash with its batch's is listed in
# CORVANE_UNITY_ALONE and compiled alone.
set(CORVANE_TEST_BATCH 8 CACHE STRING "Test files in one batch of the unity build")
set(CORVANE_UNITY_ALONE
  tests/base/CBCT_CalcSave_test.cpp
  tests/develop/raw/OvkFDevelopBands_test.cpp
  tests/base/CBCT_FileDataFormat_test.cpp
  tests/batch/CBCT_BatchJob_test.cpp
  tests/batch/CDlgEditBat_test.cpp
  tests/browse/CDlgVLBThumb_test.cpp
  tests/browser/OvkNImageMgr_test.cpp
  tests/browser/OvkNMenu_test.cpp
  tests/browser/tree/OvkNFileTree2_test.cpp
  tests/browser/tree/OvkNFileTree_test.cpp
  tests/buffer/OvkYTccb_test.cpp
  tests/buffer/OvkZMemAlloc_test.cpp
  tests/buffer/OvkZTccbStoreFile_test.cpp
  tests/buffer/OvkZTccbStore_test.cpp
  tests/buffer/win32/OvkYTextPath_test.cpp
  tests/catalogue/OvkXImageManagerIO_test.cpp
  tests/catalogue/OvkXImageModel_test.cpp
  tests/develop/filters/OvkFKaiga_test.cpp
  tests/develop/filters/OvkFMetal_test.cpp
  tests/develop/filters/OvkFSepia_test.cpp
  tests/develop/filters/OvkFSharp_test.cpp
  tests/develop/filters/OvkFSkin_test.cpp
  tests/develop/raw/OvkFDevelopDefect_test.cpp
  tests/develop/raw/OvkFDevelopDemosaic_test.cpp
  tests/develop/raw/OvkFDevelopFinishStages_test.cpp
  tests/develop/raw/OvkFDevelopSP0_test.cpp
  tests/develop/raw/OvkRawSourceTrf_test.cpp
  tests/develop/raw/OvkRawSource_test.cpp
  tests/dialogs/CDlgAppComment_test.cpp
  tests/dialogs/CDlgAppFileMsgs_test.cpp
  tests/dialogs/CDlgAppSaveAs_test.cpp
  tests/dialogs/CDlgAppSearch_test.cpp
  tests/engine/OvkETalvornRotate_test.cpp
  tests/engine/readers/OvkEJpegStreamReader_test.cpp
  tests/engine/readers/OvkEPsdReader_test.cpp
  tests/engine/readers/OvkERawReader_test.cpp
  tests/engine/readers/OvkESourceReaderFactory_test.cpp
  tests/engine/readers/OvkETalvornEmbedded_test.cpp
  tests/engine/readers/OvkETalvornRawReader_test.cpp
  tests/engine/readers/OvkETiffIfdReader_test.cpp
  tests/engine/readers/ReaderMutation_test.cpp
  tests/formats/codec/OvkBGDgif_test.cpp
  tests/formats/codec/OvkBGDmag_test.cpp
  tests/formats/codec/OvkBGDpcd_test.cpp
  tests/formats/codec/OvkBThumbnail_test.cpp
  tests/formats/codec/TargaDecoder_test.cpp
  tests/formats/codec/jdec/JDecDIBWriter_test.cpp
  tests/formats/codec/jdec/JDecScan_test.cpp
  tests/foundation/OvkZDIB_test.cpp
  tests/foundation/OvkZJpegAppSegments_test.cpp
  tests/foundation/OvkZPrefIO_test.cpp
  tests/foundation/OvkZStorageReadAhead_test.cpp
  tests/jpeg/OvkBHJHuffmanEncoder_test.cpp
  tests/jpeg/OvkBHJYCbCr422Decoder_test.cpp
  tests/jpeg/OvkBHJpegAppReplace_test.cpp
  tests/jpeg/OvkBHJpegXfer_test.cpp
  tests/metadata/OvkZTiffExifTalvorn_test.cpp
  tests/metadata/OvkZTiffExifWithMakerNote_test.cpp
  tests/metadata/OvkZTiffExifWrite_test.cpp
  tests/model/OvkZBSBitmapIO_test.cpp
  tests/model/OvkZBSRender_test.cpp
  tests/model/area/OvkFZoomReduce_test.cpp
  tests/model/display/OvkXTccbDispConvert_test.cpp
  tests/model/image/OvkFImageBody_test.cpp
  tests/platform/AfxFrame_test.cpp
  tests/print/CBCT_PrintGeometry_test.cpp
  tests/print/CDlgPrintHeaderFooter_test.cpp
  tests/thumbnail/CBCT_ThumbOneRead_test.cpp
)
function(corvane_test_batches name out)
  corvane_unity_batches(test_${name} result SIZE ${CORVANE_TEST_BATCH} ALONE ${CORVANE_UNITY_ALONE} SOURCES ${ARGN})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# CTest entries of a test program. The seconds each program takes on one core
# (scripts/slowest-tests.sh, rounded) are its CTest cost: CTest starts the
# costliest first, so that the last to end are short ones and every core
# stays busy to the end; a program not listed counts as 30 s. The longest
# programs run as two halves (GoogleTest's shards: every other test), each in
# a Wine session of its own. The application core's tests that time the
# splash window, the start-up threads and the program's start (seconds, with
# a margin) run alone as app-alone; the rest of that program runs beside the
# others.
set(CORVANE_TEST_COSTS develop=340 browse=330 dialogs=250 base=220 engine=175 formats=170 batch=145 app=125
                       metadata=110 print=100 thumbnail=100 catalogue=90 browser=80 jpeg=60 foundation=55 model=45
                       buffer=40 journeys=730 platform=5 res=2)
# A half's environment names its shard, and a child process inherits it: a
# program whose tests start a GoogleTest program of their own (the dialogs'
# mail child) stays whole, and so does one whose last test checks that the
# others opened every dialog template (browse's text walks).
set(CORVANE_TEST_HALVES develop base engine)
set(CORVANE_TEST_ALONE_PROGRAM app)
# Programs that also run a second time on a display with a window manager
# (scripts/wine-test.sh starts one for CORVANE_TEST_WM=1), as <name>-wm: the
# journeys drive the whole program with real input, whose focus and window
# placement differ with a manager.
set(CORVANE_TEST_WM_PROGRAMS journeys)
set(CORVANE_TEST_ALONE "SplashDlg.*:AppThreads.*:AppStart.*:TalvornHost.*")
# Programs whose temporary folders (corvane_test::TempFolder) go to a folder
# of their own under the build folder instead of /tmp: their dialogs open
# folder trees on them, and a tree lists every sibling of each folder on the
# way, which in a shared /tmp of hundreds of folders cost seconds a dialog
# (the journeys' program opens its dialogs on its picture folders too).
set(CORVANE_TEST_OWN_TMP dialogs journeys)
function(corvane_add_test name)
  set(env "WINEDEBUG=-all")
  if(name IN_LIST CORVANE_TEST_OWN_TMP)
    string(APPEND env ";CORVANE_TEST_TMP=Z:${CMAKE_BINARY_DIR}/test-tmp/${name}")
  endif()
  set(cost 30)
  foreach(entry ${CORVANE_TEST_COSTS})
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(cost ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(command ${CMAKE_SOURCE_DIR}/scripts/wine-test.sh)
  set(results Z:${CMAKE_BINARY_DIR}/test-results)
  set(properties TIMEOUT 1200)
  if(name IN_LIST CORVANE_TEST_HALVES)
    math(EXPR cost "${cost} / 2")
    foreach(half 1 2)
      math(EXPR index "${half} - 1")
      add_test(NAME ${name}-${half} COMMAND ${command} ${name}-${half} $<TARGET_FILE:test_${name}>
               --gtest_output=xml:${results}/${name}-${half}.xml)
      set_tests_properties(${name}-${half} PROPERTIES ${properties} COST ${cost} ENVIRONMENT
                           "${env};GTEST_TOTAL_SHARDS=2;GTEST_SHARD_INDEX=${index}")
    endforeach()
  elseif(name STREQUAL CORVANE_TEST_ALONE_PROGRAM)
    set(alone ${CORVANE_TEST_ALONE})
    add_test(NAME ${name} COMMAND ${command} ${name} $<TARGET_FILE:test_${name}> --gtest_filter=-${alone}
             --gtest_output=xml:${results}/${name}.xml)
    set_tests_properties(${name} PROPERTIES ${properties} COST ${cost} ENVIRONMENT "${env}")
    # Alone, first: the other programs start when it ends.
    add_test(NAME ${name}-alone COMMAND ${command} ${name}-alone $<TARGET_FILE:test_${name}> --gtest_filter=${alone}
             --gtest_output=xml:${results}/${name}-alone.xml)
    set_tests_properties(${name}-alone PROPERTIES ${properties} COST 10000 RUN_SERIAL TRUE ENVIRONMENT
                         "${env}")
  else()
    add_test(NAME ${name} COMMAND ${command} ${name} $<TARGET_FILE:test_${name}>
             --gtest_output=xml:${results}/${name}.xml)
    set_tests_properties(${name} PROPERTIES ${properties} COST ${cost} ENVIRONMENT "${env}")
  endif()
  if(name IN_LIST CORVANE_TEST_WM_PROGRAMS)
    add_test(NAME ${name}-wm COMMAND ${command} ${name}-wm $<TARGET_FILE:test_${name}>
             --gtest_output=xml:${results}/${name}-wm.xml)
    set_tests_properties(${name}-wm PROPERTIES ${properties} COST ${cost} ENVIRONMENT
                         "${env};CORVANE_TEST_WM=1")
  endif()
endfunction()

# The first test program makes the precompiled header (GoogleTest's headers
# and <windows.h>, which cost more to parse than most test files themselves)
# and the others use it: every program compiles with the same options.
set(CORVANE_TEST_PCH_OWNER)
file(GLOB CORVANE_TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${CORVANE_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "common" OR NOT sources)
    continue()
  endif()
  corvane_test_batches(${name} sources ${sources})
  # main() comes from corvane_testsupport (tests/common/TestMain.cpp).
  add_executable(test_${name} ${sources})
  target_compile_options(test_${name} PRIVATE ${CORVANE_TEST_OPTIONS})
  if(CORVANE_TEST_PCH_OWNER)
    target_precompile_headers(test_${name} REUSE_FROM ${CORVANE_TEST_PCH_OWNER})
  else()
    target_precompile_headers(test_${name} PRIVATE <windows.h> <gtest/gtest.h> <string> <vector>)
    corvane_pch_checksum(test_${name} INCLUDES /usr/src/googletest/googletest/include
                         HEADERS windows.h gtest/gtest.h string vector)
    set(CORVANE_TEST_PCH_OWNER test_${name})
  endif()
  # Every test program carries the framework's resources (dialog templates).
  if(TARGET corvane_resources)
    target_sources(test_${name} PRIVATE $<TARGET_OBJECTS:corvane_resources>)
  endif()
  target_link_libraries(test_${name} PRIVATE corvane_testsupport gtest -static)
  # Each program in a Wine session and a virtual X display of its own; its
  # GoogleTest report (each test's time, scripts/slowest-tests.sh) goes to
  # test-results/.
  corvane_add_test(${name})
  # A test program may need run-time modules built beside it (plug-ins,
  # maker modules); they land in the same folder.
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  get_property(modules GLOBAL PROPERTY CORVANE_TEST_MODULES_${name})
  if(modules)
    add_dependencies(test_${name} ${modules})
  endif()
endforeach()

# Every public header compiles after <windows.h>, with its A/W macros and its
# empty near and far in force (a caller may include it first).
if(TARGET test_foundation)
  file(GLOB CORVANE_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/OvkBasicLibs/inc/*.h)
  set(content "// Generated by cmake/CorvaneTests.cmake: every public header after <windows.h>.\n#include <windows.h>\n")
  foreach(header ${CORVANE_PUBLIC_HEADERS})
    get_filename_component(name ${header} NAME)
    string(APPEND content "#include \"${name}\"\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/AllHeadersAfterWindows.cpp CONTENT "${content}")
  target_sources(test_foundation PRIVATE ${CMAKE_BINARY_DIR}/generated/AllHeadersAfterWindows.cpp)
endif()

