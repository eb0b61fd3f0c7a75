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

# km_area(<name> [DEPS targets...] [SOURCES extra...] [EXCLUDE file names...] [EXPLICIT FILES only these...])
# A static library km_<name> of the .cpp files in the current folder (not its sub-folders), or of
# exactly the FILES given.
function(km_area name)
  cmake_parse_arguments(A "EXPLICIT" "" "DEPS;SOURCES;EXCLUDE;FILES" ${ARGN})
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
endfunction()

# km_test(<area> [DEPS targets...] [PROPERTIES ctest properties...] [EXPLICIT FILES only these...])
# One GoogleTest executable test_<area> of the .cpp files in the current folder (or the FILES given).
function(km_test area)
  cmake_parse_arguments(T "EXPLICIT" "" "DEPS;PROPERTIES;FILES" ${ARGN})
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
  gtest_discover_tests(test_${area} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ${T_PROPERTIES})
endfunction()
