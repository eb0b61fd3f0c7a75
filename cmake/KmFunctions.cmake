# Helpers every area uses.

# Adds each folder below ROOT that holds a CMakeLists.txt (outermost first; an area that wants its
# own sub-folders handled differently must not have CMakeLists.txt files in them).
function(km_add_area_dirs root)
  file(GLOB_RECURSE lists RELATIVE ${root} CONFIGURE_DEPENDS ${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${root}/${d})
  endforeach()
endfunction()

# Precompiled headers: the standard and Qt headers most areas include, compiled once for all
# libraries (km_pch_core, km_pch_widgets) and once for all tests (km_pch_test); every area reuses
# one of them. The reuse needs the same compile options everywhere, so km_pch_targets() runs after
# the last global option is set.
option(KM_PCH "Precompile the common standard and Qt headers" ON)
set(KM_PCH_CORE <algorithm> <functional> <memory> <optional> <QByteArray> <QHash> <QList> <QObject>
  <QPointer> <QSet> <QString> <QStringList> <QUrl> <QVariant> <QVariantMap>)
set(KM_PCH_WIDGETS <QPainter> <QWidget>)
set(KM_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
function(km_pch_targets)
  if(NOT KM_PCH)
    return()
  endif()
  add_library(km_pch_core STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(km_pch_core PRIVATE Qt6::Core)
  target_precompile_headers(km_pch_core PRIVATE ${KM_PCH_CORE})
  add_library(km_pch_widgets STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(km_pch_widgets PRIVATE Qt6::Widgets)
  target_precompile_headers(km_pch_widgets PRIVATE ${KM_PCH_CORE} ${KM_PCH_WIDGETS})
  if(KM_BUILD_TESTS)
    # Executables compile position-independent code of their own kind: the tests' header is
    # compiled for an executable.
    add_executable(km_pch_test ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(km_pch_test PRIVATE Qt6::Core GTest::gmock_main)
    target_precompile_headers(km_pch_test PRIVATE ${KM_PCH_CORE} ${KM_PCH_TEST})
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    foreach(t km_pch_core km_pch_widgets km_pch_test)
      if(TARGET ${t})
        set_target_properties(${t} PROPERTIES CXX_COMPILER_LAUNCHER
          "${CMAKE_SOURCE_DIR}/cmake/KmPchLauncher.sh;${CMAKE_CXX_COMPILER_LAUNCHER}")
      endif()
    endforeach()
  endif()
endfunction()

# Unity builds: up to KM_UNITY_BATCH files of one library or test program compile as one file, so
# that the headers' code is compiled once a batch, not once a file. Files listed NO_UNITY compile
# alone: one of each two whose file-scope names or macros meet (tests/layout/unity_clashes.py finds
# them; the test src_unity_clashes checks the libraries' and test programs' lists; a test file keeps
# its helpers in a namespace named after the file), those whose system headers clash
# with another file's names, and those gcc warns about when they are not the main file
# (-Wsubobject-linkage: a member type of a named class that uses the anonymous namespace).
option(KM_UNITY "Compile each library's and test program's files in batches (unity build)" ON)
set(KM_UNITY_BATCH 8 CACHE STRING "Files in one batch of a unity build")

# km_unity(<target> [files...]): the target compiles in batches, but for the files named (by file
# name, or by path relative to the current folder).
function(km_unity target)
  if(NOT KM_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KM_UNITY_BATCH})
  get_target_property(srcs ${target} SOURCES)
  foreach(x IN LISTS ARGN)
    set(found "")
    foreach(s IN LISTS srcs)
      get_filename_component(n ${s} NAME)
      if(n STREQUAL x OR s STREQUAL x OR s STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/${x}")
        list(APPEND found ${s})
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${target}: NO_UNITY names ${x}, which it does not compile")
    endif()
    set_source_files_properties(${found} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# km_area(<name> [DEPS targets...] [SOURCES extra...] [EXCLUDE file names...] [NO_UNITY file names...]
#         [EXPLICIT FILES only these...])
# A static library km_<name> of the .cpp files in the current folder (not its sub-folders), or of
# exactly the FILES given; compiled in batches but for the NO_UNITY files.
function(km_area name)
  cmake_parse_arguments(A "EXPLICIT" "" "DEPS;SOURCES;EXCLUDE;FILES;NO_UNITY" ${ARGN})
  if(A_EXPLICIT)
    set(srcs ${A_FILES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  foreach(x IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(NOT srcs AND NOT A_SOURCES)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(km_${name} STATIC ${srcs} ${A_SOURCES})
  target_include_directories(km_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(km_${name} PUBLIC ${A_DEPS})
  set_target_properties(km_${name} PROPERTIES AUTOMOC ON)
  if(KM_PCH)
    if(Qt6::Widgets IN_LIST A_DEPS)
      target_precompile_headers(km_${name} REUSE_FROM km_pch_widgets)
    else()
      target_precompile_headers(km_${name} REUSE_FROM km_pch_core)
    endif()
  endif()
  km_unity(km_${name} ${A_NO_UNITY})
endfunction()

# km_test(<area> [DEPS targets...] [PROPERTIES ctest properties...] [CASES suites...]
#         [OWN_BUS] [NO_UNITY files...] [EXPLICIT FILES only these...])
# One GoogleTest executable test_<area> of the .cpp files in the current folder (or the FILES given).
# ctest runs each test suite as one test (one process for all its cases, cmake/KmGTestDiscover.cmake);
# the suites named in CASES, and all of them with KM_TEST_CASES=1 in the environment, case by case.
# OWN_BUS runs each test on a session bus of its own with a Secret Service (scripts/test-own-bus),
# for tests that take well-known names on it (the helper's, the peers'). NO_UNITY names the files
# that compile on their own (their file-scope names clash with another file's in one batch).
function(km_test area)
  cmake_parse_arguments(T "EXPLICIT;OWN_BUS" "" "DEPS;PROPERTIES;FILES;CASES;NO_UNITY" ${ARGN})
  if(T_EXPLICIT)
    set(srcs ${T_FILES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${area} ${srcs})
  target_link_libraries(test_${area} PRIVATE km_testsupport ${T_DEPS} GTest::gmock)
  set_target_properties(test_${area} PROPERTIES AUTOMOC ON)
  if(KM_PCH)
    target_precompile_headers(test_${area} REUSE_FROM km_pch_test)
  endif()
  km_unity(test_${area} ${T_NO_UNITY})
  set(props "")
  foreach(p IN LISTS T_PROPERTIES)
    string(APPEND props " [=[${p}]=]")
  endforeach()
  set(launcher "")
  if(T_OWN_BUS)
    set(launcher ${CMAKE_SOURCE_DIR}/scripts/test-own-bus)
  endif()
  # A case's time limit; ThreadSanitizer runs the heaviest cases several times slower.
  set(case_timeout 300)
  if(KM_SANITIZE STREQUAL "thread")
    set(case_timeout 900)
  endif()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/test_${area}_include.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"set(KM_GT_EXE [==[$<TARGET_FILE:test_${area}>]==])
set(KM_GT_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KM_GT_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/test_${area}]==])
set(KM_GT_PROPS [==[${props}]==])
set(KM_GT_CASE_SUITES [==[${T_CASES}]==])
set(KM_GT_LAUNCHER [==[${launcher}]==])
set(KM_GT_TIMEOUT ${case_timeout})
set(KM_GT_SELF [==[${include}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/KmGTestDiscover.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
