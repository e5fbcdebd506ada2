# Build helpers shared by every module.

set(OSTREL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Adds each listed folder that has a CMakeLists.txt; folders appear as they get code.
function(ostrel_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every child folder of DIR that has a CMakeLists.txt (benchmarks, fuzz targets).
function(ostrel_add_each_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${child})
      # The build folder gets a suffix: the program named after the folder lands beside it
      # (bench/NAME, fuzz/NAME).
      add_subdirectory(${rel} ${CMAKE_CURRENT_BINARY_DIR}/${rel}.dir)
    endif()
  endforeach()
endfunction()

# A module calls this at its end: its tests/ folder is built when tests are on.
macro(ostrel_add_tests_dir)
  if(OSTREL_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endmacro()

# ostrel_library(NAME [STATIC|SHARED] SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
function(ostrel_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDE_DIRS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_compile_options(${name} PRIVATE ${OSTREL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  if(ARG_INCLUDE_DIRS)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
  endif()
endfunction()

# ostrel_gtest(NAME SOURCES ... LIBS ... [PLAIN] [GUI] [LABELS ...] [TIMEOUT s])
#   Qt-based tests get the project's test main: a fresh XDG home per test process and a
#   QCoreApplication (QApplication with GUI). PLAIN tests (no Qt) use GoogleTest's own main.
#   Each test case is registered with CTest on its own, so `ctest -j` runs them in parallel.
function(ostrel_gtest name)
  cmake_parse_arguments(ARG "PLAIN;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${OSTREL_WARNINGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_PLAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  elseif(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ostrel_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ostrel_testmain)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};OSTREL_BINARY_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT ${ARG_TIMEOUT}
      LABELS "${ARG_LABELS}")
endfunction()

# ostrel_benchmark(NAME SOURCES ... LIBS ...)
function(ostrel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${OSTREL_WARNINGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# ostrel_fuzzer(NAME SOURCES ... LIBS ...): a libFuzzer target, built only with OSTREL_FUZZ (clang).
function(ostrel_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

if(OSTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OSTREL_FUZZ needs clang (scripts/fuzz.sh sets it up)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
