# Shared build rules for every Parvelo library, test and tool.

set(PARVELO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wconversion
    -Wno-sign-conversion)

# Applies the project warning set (and -Werror in CI) to a target of our own.
function(parvelo_warnings target)
  target_compile_options(${target} PRIVATE ${PARVELO_WARNINGS})
  if(PARVELO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(parvelo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

if(NOT TARGET parvelo_threaded_tests)
  # The ThreadSanitizer run builds only the tests labelled "threaded".
  add_custom_target(parvelo_threaded_tests)
endif()

# parvelo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...])
# One GoogleTest executable registered with CTest. LABELS: "threaded" (also
# run under ThreadSanitizer), "keyring" (needs the Secret Service session that
# scripts/test.sh starts), "qml" (needs the offscreen Qt platform).
function(parvelo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  parvelo_warnings(${name})
  # One CTest test per executable: GoogleTest prints every case and its
  # failures, and plain add_test keeps list-valued properties intact.
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    ENVIRONMENT "PARVELO_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;${T_ENV}"
    LABELS "${T_LABELS}"
    TIMEOUT 600)
  target_compile_definitions(${name} PRIVATE PARVELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if("threaded" IN_LIST T_LABELS)
    add_dependencies(parvelo_threaded_tests ${name})
  endif()
endfunction()
