# Build helpers shared by every module. A module uses only these calls:
#   ostrel_library / ostrel_executable        its library and programs
#   ostrel_proto_library                      the classes of its .proto wire messages
#   ostrel_gtest / ostrel_benchmark / ostrel_fuzzer
#                                             tests (in its tests/ folder), benches (bench/<name>/), fuzz targets (fuzz/<name>/)
#   ostrel_add_tests_dir                      at its end, to add its tests/ folder(s)
#   ostrel_add_subdirectories                 a group folder adds its modules by name
# docs/adding-a-module.md walks through them.

option(OSTREL_WERROR "Treat warnings in the project's own code as errors" OFF)
set(OSTREL_SANITIZE "" CACHE STRING "Build with sanitizers: address (ASan with UBSan) or thread (TSan)")
set_property(CACHE OSTREL_SANITIZE PROPERTY STRINGS "" address thread)

# The project's own code; generated code (protobuf, moc, the FIT profile tables, ipcgen output)
# is compiled without -Werror (see ostrel_relax_generated) and third-party headers come in as
# SYSTEM includes (imported targets), so their warnings never stop a build.
set(OSTREL_WARNINGS -Wall -Wextra)
if(OSTREL_WERROR)
  list(APPEND OSTREL_WARNINGS -Werror)
  # GCC 12 at -O3 reports a text put in front of a std::string temporary ("\"" + std::to_string(n))
  # as an overlapping copy inside libstdc++ (a known false positive of -Wrestrict): it stays a
  # warning there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND OSTREL_WARNINGS -Wno-error=restrict)
  endif()
endif()

# Programs and shared libraries keep their relative relocations (the pointers in vtables and
# tables of position-independent code, most of all relocations) in the packed form, which the
# dynamic loader reads at every start: for the service some kilobytes instead of most of a
# megabyte. PIE and RELRO stay as they are.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" OSTREL_PACK_RELATIVE_RELOCS)
if(OSTREL_PACK_RELATIVE_RELOCS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()

# The compiler hands its assembly to the assembler through a pipe, not through a file in /tmp: with
# debug information that file is often some hundred MB, and a parallel build on a machine whose
# /tmp is small runs it out of space.
add_compile_options(-pipe)

if(OSTREL_SANITIZE STREQUAL "address")
  # UBSan's dynamic type check reads an object it has not seen before through a pipe it opens on
  # the spot; in a process with no descriptor left it cannot, and it reports a sound object as
  # having an invalid vptr. That check alone can go on after a report, so UBSAN_OPTIONS decides:
  # scripts/sanitize.sh ends the program at a finding, a test that takes a program's descriptors
  # away on purpose lets it report and go on.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -fsanitize-recover=vptr)
  add_link_options(-fsanitize=address,undefined)
elseif(OSTREL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_C_COMPILER_ID STREQUAL "Clang")
    # clang's runtime mistakes Qt's vfork-like clone for a fork; every program gets a plain clone.
    # It is compiled here, once, so that it can go on the link line of programs only.
    set(vfork_clone ${CMAKE_BINARY_DIR}/tsan_vfork_clone.o)
    execute_process(
      COMMAND ${CMAKE_C_COMPILER} -O2 -fPIC -c ${PROJECT_SOURCE_DIR}/scripts/sanitizers/tsan_vfork_clone.c -o ${vfork_clone}
      RESULT_VARIABLE vfork_clone_result)
    if(NOT vfork_clone_result EQUAL 0)
      message(FATAL_ERROR "could not compile scripts/sanitizers/tsan_vfork_clone.c")
    endif()
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${vfork_clone}>")
  endif()
elseif(NOT OSTREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "OSTREL_SANITIZE must be address or thread, not '${OSTREL_SANITIZE}'")
endif()

# Adds each listed folder; every name must be a folder with a CMakeLists.txt. A module that is
# not written yet is not named here: the change that adds its folder adds its name.
function(ostrel_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is named but has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# Adds every child folder of DIR that has a CMakeLists.txt (bench/ and fuzz/: one folder each).
function(ostrel_add_each_subdirectory dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${child})
      # Own build folder, so a program named like its folder can land in bench/ or fuzz/.
      add_subdirectory(${rel} ${CMAKE_CURRENT_BINARY_DIR}/${rel}.build)
    endif()
  endforeach()
endfunction()

# ostrel_add_tests_dir([FOLDER ...]): a module calls this at its end. It adds FOLDER/tests for
# each FOLDER (default: the module's own folder, "."), when tests are on. A named folder without
# tests/CMakeLists.txt is a configure error.
function(ostrel_add_tests_dir)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders .)
  endif()
  foreach(folder IN LISTS folders)
    set(tests ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests)
    if(NOT EXISTS ${tests}/CMakeLists.txt)
      message(FATAL_ERROR "${tests}/CMakeLists.txt is missing")
    endif()
    if(OSTREL_BUILD_TESTS)
      if(folder STREQUAL ".")
        add_subdirectory(tests)
      else()
        add_subdirectory(${folder}/tests)
      endif()
    endif()
  endforeach()
endfunction()

# Generated sources of a target (anything under the build folder, and its moc output) keep their
# warnings but never fail the build with them.
function(ostrel_relax_generated target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "^${CMAKE_BINARY_DIR}/")
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
    endif()
  endforeach()
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_property(SOURCE ${binary_dir}/${target}_autogen/mocs_compilation.cpp
                 APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
  endif()
endfunction()

# Settings every target of the project's own code gets.
function(ostrel_target_defaults target)
  target_compile_options(${target} PRIVATE ${OSTREL_WARNINGS})
  ostrel_relax_generated(${target})
endfunction()

# ostrel_library(NAME [SHARED|OBJECT] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [INCLUDE_DIRS ...])
#   A static library by default; OBJECT for code that registers itself at start-up and so must be
#   linked whole.
function(ostrel_library name)
  cmake_parse_arguments(ARG "SHARED;OBJECT" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDE_DIRS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  elseif(ARG_OBJECT)
    add_library(${name} OBJECT ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  if(ARG_INCLUDE_DIRS)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
  endif()
  ostrel_target_defaults(${name})
endfunction()

# ostrel_loaded_module(NAME SOURCES ... LIBS ... [PARENT TARGET]): a module a program loads the
#   first time it needs what it holds (platform/Modules.h), NAME.so: its SOURCES linked with LIBS
#   and nothing of the project, exporting only what its sources mark as exported, built into
#   lib/dodoze-ostrel/modules of the build folder and installed in lib/dodoze-ostrel/modules under
#   the prefix. Every program that links PARENT finds the module built.
function(ostrel_loaded_module name)
  cmake_parse_arguments(ARG "" "PARENT" "SOURCES;LIBS" ${ARGN})
  string(REPLACE "-" "_" code "${name}_code")
  ostrel_library(${code} OBJECT SOURCES ${ARG_SOURCES} PRIVATE_LIBS ${ARG_LIBS} INCLUDE_DIRS ${PROJECT_SOURCE_DIR})
  set_target_properties(${code} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  add_library(${name} SHARED $<TARGET_OBJECTS:${code}>)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/dodoze-ostrel/modules)
  install(TARGETS ${name}
    LIBRARY DESTINATION lib/dodoze-ostrel/modules
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(ARG_PARENT)
    add_dependencies(${ARG_PARENT} ${name})
  endif()
endfunction()

# ostrel_proto_library(NAME PROTOS ... [IMPORT_DIRS ...] [PUBLIC_LIBS ...]): the C++ classes of the
#   listed .proto files, made by the system's protoc at build time. Users include the generated
#   headers by file name ("DeviceInfo.pb.h"); they are generated code, so system headers to them.
function(ostrel_proto_library name)
  cmake_parse_arguments(ARG "" "" "PROTOS;IMPORT_DIRS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_PROTOS})
  protobuf_generate(
    TARGET ${name}
    LANGUAGE cpp
    IMPORT_DIRS ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_IMPORT_DIRS}
    PROTOC_OUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
  target_include_directories(${name} SYSTEM PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC protobuf::libprotobuf ${ARG_PUBLIC_LIBS})
endfunction()

# ostrel_executable(NAME SOURCES ... [LIBS ...] [DEPENDS target...] [OUTPUT bin|tests|bench] [EXPORTS])
#   A program: bin/ by default; helper programs of tests go to tests/, of benchmarks to bench/.
#   DEPENDS names programs it starts; EXPORTS exports its symbols (crash stacks name its frames).
function(ostrel_executable name)
  cmake_parse_arguments(ARG "EXPORTS" "OUTPUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ARG_OUTPUT)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${ARG_OUTPUT})
  endif()
  if(ARG_EXPORTS)
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  ostrel_target_defaults(${name})
endfunction()

# ostrel_test_timeout(VAR): a test's time limit in VAR, 120 s when it is empty, four times as
# long under the sanitizers (instrumented code runs several times slower).
function(ostrel_test_timeout var)
  set(limit ${${var}})
  if(NOT limit)
    set(limit 120)
  endif()
  if(OSTREL_SANITIZE)
    math(EXPR limit "${limit} * 4")
  endif()
  set(${var} ${limit} PARENT_SCOPE)
endfunction()

# ostrel_gtest(NAME SOURCES ... LIBS ... [PLAIN] [GUI] [WEB] [DEPENDS target...] [LABELS ...]
#              [TIMEOUT s] [PREFIX text])
#   Qt-based tests get the project's test main: a fresh XDG home per test process and a
#   QCoreApplication (QApplication with GUI, and set up for the web engine with WEB; WEB tests
#   are left out of a build without OSTREL_WEB). PLAIN tests (no Qt) use GoogleTest's own main.
#   DEPENDS names the programs the test starts (the simulator, helper programs).
#   Each test case is registered with CTest on its own, so `ctest -j` runs them in parallel;
#   PREFIX is put before each case's name there (a module's tests then share one name to select).
function(ostrel_gtest name)
  cmake_parse_arguments(ARG "PLAIN;GUI;WEB;SERIAL" "TIMEOUT;PREFIX" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  if(ARG_WEB AND NOT OSTREL_WEB)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_PLAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  elseif(ARG_WEB)
    # Tests of pages on the web engine: labelled "web", which the ThreadSanitizer run leaves out
    # (its Qt has no web engine).
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ostrel_testmain_web)
    list(APPEND ARG_LABELS web)
  elseif(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ostrel_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ostrel_testmain)
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  ostrel_target_defaults(${name})
  ostrel_test_timeout(ARG_TIMEOUT)
  set(prefix_args)
  if(ARG_PREFIX)
    set(prefix_args TEST_PREFIX ${ARG_PREFIX})
  endif()
  # SERIAL: a test that runs whole programs with their own real-time limits (a window that gives
  # up on a silent service, a network probe's time-out) runs alone, not beside a full parallel
  # suite that can starve them past those limits.
  set(serial_args)
  if(ARG_SERIAL)
    set(serial_args RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    ${prefix_args}
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};OSTREL_BINARY_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT ${ARG_TIMEOUT}
      LABELS "${ARG_LABELS}"
      ${serial_args})
endfunction()

# ostrel_benchmark(NAME SOURCES ... LIBS ... [DEPENDS target...]): lands in bench/.
function(ostrel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  ostrel_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} benchmark::benchmark
                    DEPENDS ${ARG_DEPENDS} OUTPUT bench)
endfunction()

# ostrel_fuzzer(NAME SOURCES ... LIBS ... [TIMEOUT s]): a fuzz target. With OSTREL_FUZZ (clang,
# scripts/fuzz.sh) a libFuzzer program. In the normal build the same sources make a plain program
# (fuzz/ReplayMain.cpp) that feeds the target its seeds (seeds/) and the crash inputs kept beside
# them (crashes/), registered as the test fuzz.NAME: every build compiles the target against the
# code it drives and runs what it once found.
function(ostrel_fuzzer name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(OSTREL_FUZZ)
    ostrel_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} OUTPUT fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  ostrel_executable(${name} SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp LIBS ${ARG_LIBS}
                    OUTPUT fuzz)
  ostrel_test_timeout(ARG_TIMEOUT)
  add_test(NAME fuzz.${name}
           COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/seeds ${CMAKE_CURRENT_SOURCE_DIR}/crashes
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # A home of its own in the build folder: what a target writes (settings, logs) stays there.
  set(home ${CMAKE_CURRENT_BINARY_DIR}/home)
  file(MAKE_DIRECTORY ${home})
  set(environment QT_QPA_PLATFORM=offscreen OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      OSTREL_BINARY_DIR=${CMAKE_BINARY_DIR} HOME=${home} XDG_CONFIG_HOME=${home}/.config
      XDG_DATA_HOME=${home}/.local/share XDG_CACHE_HOME=${home}/.cache)
  set_tests_properties(fuzz.${name} PROPERTIES
    ENVIRONMENT "${environment}"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS fuzz)
endfunction()

if(OSTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OSTREL_FUZZ needs clang (scripts/fuzz.sh sets it up)")
  endif()
  if(OSTREL_SANITIZE)
    message(FATAL_ERROR "OSTREL_FUZZ brings its own sanitizers; leave OSTREL_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The programs of tests and benchmarks (those in the build's tests/ and bench/ folders and those
# made in a tests/ or bench/ source folder) and the libraries made in such a source folder are
# built without debug information, and the programs without the code they never call
# (--gc-sections: the libraries compiled with one section per function, see ostrel_code_order,
# give up what a test does not reach). With it, each test program holds the whole tree's (about
# 100 MB each, over 25 GB in all) and the tests' objects about 2 GB, more disk than a CI machine
# may have. The product's own libraries keep it, so a crash in a test still names the frames of
# the program's code; symbol names stay either way (crash stacks and sanitizer reports name their
# frames). OSTREL_TEST_DEBUG_INFO=ON builds them with it, to step through a test in a debugger.
option(OSTREL_TEST_DEBUG_INFO "Keep the debug information in test and benchmark programs" OFF)

function(ostrel_strip_test_debug_info target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
  get_target_property(source ${target} SOURCE_DIR)
  string(REPLACE "${PROJECT_SOURCE_DIR}/" "" source "${source}/")
  set(in_tests FALSE)
  if(source MATCHES "(^|/)(tests|bench)/")
    set(in_tests TRUE)
  elseif(type STREQUAL "EXECUTABLE" AND output MATCHES "^${CMAKE_BINARY_DIR}/(tests|bench)$")
    set(in_tests TRUE)
  endif()
  if(NOT in_tests)
    return()
  endif()
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
  if(OSTREL_TEST_DEBUG_INFO)
    return()
  endif()
  target_compile_options(${target} PRIVATE -g0)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# ostrel_code_order(TARGET ORDER FILE): the program TARGET is linked with the functions FILE
#   names (their symbol names, one a line) first and together: those it runs while it starts and
#   idles. A read fault on a mapped file maps up to 16 pages around the one asked for, so code
#   scattered over the whole binary ends up nearly all resident; kept together it is a few
#   hundred pages. Every library the program links is compiled with one section per function
#   for it, and a linker script put before the default one's .text (INSERT) places the named
#   functions' sections first in .text, in FILE's order. A name the program no longer has matches
#   nothing and a function missing from FILE stays where it was: an out-of-date FILE only costs
#   memory (scripts/record-code-order.sh writes it anew). A linker that cannot take such a
#   script links the program like every other.
function(ostrel_code_order target)
  cmake_parse_arguments(ARG "" "ORDER" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY OSTREL_CODE_ORDER_TARGETS ${target})
  set_property(TARGET ${target} PROPERTY OSTREL_CODE_ORDER ${ARG_ORDER})
endfunction()

# Writes the linker script that puts the functions ORDER names first into SCRIPT (rewritten only
# when it changes, so a reconfigure does not relink).
function(ostrel_write_code_order_script order script)
  set(sections)
  if(EXISTS ${order})
    file(STRINGS ${order} names REGEX "^[A-Za-z0-9_.$]+$")
    foreach(name IN LISTS names)
      # A section is named after its first function: the complete-object constructor and
      # destructor (C1, D1) are other names of the base-object ones (C2, D2), and a thunk that
      # adjusts `this` (_ZThn8_..., _ZTv0_n24_...) sits in the section of the function it calls.
      string(REGEX REPLACE "([CD])1([EI])" "\\12\\2" base "${name}")
      string(REGEX REPLACE "^_ZT(hn?[0-9]+|vn?[0-9]+_n?[0-9]+)_" "_Z" base "${base}")
      string(APPEND sections "    *(.text.${base})\n")
    endforeach()
  endif()
  # The rest of .text as the default script lays it out: with everything taken here, the
  # default's own .text stays empty and goes, so the program keeps one .text (tools that read
  # only that section, valgrind among them, still see all its code).
  file(WRITE ${script}.new "SECTIONS\n{\n  .text :\n  {\n${sections}"
       "    *(.text.unlikely .text.*_unlikely .text.unlikely.*)\n    *(.text.exit .text.exit.*)\n"
       "    *(.text.startup .text.startup.*)\n    *(.text.hot .text.hot.*)\n    *(SORT(.text.sorted.*))\n"
       "    *(.text .stub .text.* .gnu.linkonce.t.*)\n    *(.gnu.warning)\n  }\n}\nINSERT BEFORE .text;\n")
  configure_file(${script}.new ${script} COPYONLY)
  file(REMOVE ${script}.new)
endfunction()

# Whether the linker takes such a script.
set(code_order_probe ${CMAKE_BINARY_DIR}/CMakeFiles/code-order-probe)
file(WRITE ${code_order_probe}.txt "main\n")
ostrel_write_code_order_script(${code_order_probe}.txt ${code_order_probe}.ld)
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -ffunction-sections)
set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,-T,${code_order_probe}.ld)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("int main() { return 0; }" OSTREL_CODE_ORDER_LINKS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
unset(CMAKE_REQUIRED_QUIET)

include(${CMAKE_CURRENT_LIST_DIR}/OstrelLinkGraph.cmake)

function(ostrel_apply_code_orders)
  get_property(targets GLOBAL PROPERTY OSTREL_CODE_ORDER_TARGETS)
  if(NOT targets OR NOT OSTREL_CODE_ORDER_LINKS)
    return()
  endif()
  foreach(target IN LISTS targets)
    get_target_property(order ${target} OSTREL_CODE_ORDER)
    set(script ${CMAKE_BINARY_DIR}/CMakeFiles/${target}-code-order.ld)
    ostrel_write_code_order_script(${order} ${script})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${order})
    ostrel_linked_libraries(${target} libraries)
    foreach(library IN LISTS libraries ITEMS ${target})
      get_target_property(type ${library} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        set_property(TARGET ${library} APPEND PROPERTY COMPILE_OPTIONS -ffunction-sections)
      endif()
    endforeach()
    set_property(TARGET ${target} APPEND PROPERTY LINK_OPTIONS -Wl,-T,${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endforeach()
endfunction()

# Precompiled headers. Most of a Qt unit's parse time goes to the same headers: libstdc++ and
# Qt Core (about 6 MB of text in nearly every one of them). With OSTREL_PCH they are compiled
# once per build, in two shared header sets, and every target that links Qt Core reuses one:
#   ostrel_pch_qt      libstdc++ and Qt Core, for the libraries and programs
#   ostrel_pch_qttest  the same and GoogleTest, for the targets that link GoogleTest
# A precompiled header is only taken by a unit compiled with the same options as it was made
# with, and with every macro it was made with defined the same way; a macro defined only in the
# unit must not appear in those headers (GCC's rules; -Winvalid-pch, an error with -Werror, says
# when a unit cannot take it). So each set is made in a target of its own that links only the
# libraries the set's headers come from, whose definitions every user has through the same
# links, and no set holds a header whose meaning a user's own definitions change (Qt's test
# library reads the test's folders from them; QT_NO_KEYWORDS changes Qt Core itself, and a target
# defining it sets OSTREL_PCH OFF on itself).
#
# The units still include what they use: a build with OSTREL_PCH=OFF (the sanitizer and fuzz
# builds) compiles every unit on its own includes and is how a missing one shows. The option
# itself is in the top-level CMakeLists.txt, whose compiler launcher depends on it.

set(OSTREL_PCH_STD_HEADERS
  <algorithm> <any> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <exception> <functional> <initializer_list> <iterator> <limits> <list> <map> <memory>
  <mutex> <numeric> <optional> <sstream> <stdexcept> <string> <string_view> <system_error>
  <tuple> <type_traits> <unordered_map> <utility> <variant> <vector>)
set(OSTREL_PCH_QTCORE_HEADERS
  <QtCore/qobject.h> <QtCore/qstring.h> <QtCore/qbytearray.h> <QtCore/qstringlist.h>
  <QtCore/qvariant.h> <QtCore/qlist.h> <QtCore/qmap.h> <QtCore/qhash.h> <QtCore/qset.h>
  <QtCore/qdebug.h> <QtCore/qsharedpointer.h> <QtCore/qpointer.h> <QtCore/qdatastream.h>
  <QtCore/qtextstream.h> <QtCore/qiodevice.h> <QtCore/qdatetime.h> <QtCore/qlocale.h>
  <QtCore/qurl.h> <QtCore/quuid.h> <QtCore/qvariantmap.h> <QtCore/qregularexpression.h>
  <QtCore/qcborvalue.h> <QtCore/qjsonvalue.h> <QtCore/qjsonarray.h> <QtCore/qjsonobject.h>)
set(OSTREL_PCH_GTEST_HEADERS <gtest/gtest.h>)

# The target that makes one header set: an object library of one empty unit that links LIBS.
function(ostrel_pch_set name)
  cmake_parse_arguments(ARG "" "" "LIBS;HEADERS" ${ARGN})
  set(empty ${CMAKE_BINARY_DIR}/ostrel_pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "// The unit the precompiled headers of ${name} are made beside.\n")
  add_library(${name} OBJECT ${empty})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${OSTREL_WARNINGS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# Gives TARGET the header set that fits it, if any: C++ targets that link Qt Core (with
# GoogleTest, the test set). Targets without Qt (the FIT and legacy libraries, plain tests) keep
# parsing their own headers: Qt's keywords (signals, emit) must not reach code that never asked
# for Qt.
function(ostrel_use_pch target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
     OR target MATCHES "^ostrel_pch_")
    return()
  endif()
  get_target_property(wanted ${target} OSTREL_PCH)
  if(wanted STREQUAL "OFF")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  if(NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
    return()
  endif()
  ostrel_linked_libraries(${target} libraries IMPORTED linked)
  if(NOT "Qt6::Core" IN_LIST linked)
    return()
  endif()
  if("GTest::gtest" IN_LIST linked)
    target_precompile_headers(${target} REUSE_FROM ostrel_pch_qttest)
  else()
    target_precompile_headers(${target} REUSE_FROM ostrel_pch_qt)
  endif()
endfunction()

# Called once at the end of the top-level CMakeLists.txt: headers generated into the build folder
# (the IPC protocol classes, the FIT profile) reach the targets that use them as system headers,
# so their warnings are not the project's; test and benchmark programs lose their debug
# information (above); the Qt targets get their precompiled headers (above).
function(ostrel_finish)
  ostrel_apply_code_orders()
  if(OSTREL_PCH)
    ostrel_pch_set(ostrel_pch_qt LIBS Qt6::Core HEADERS ${OSTREL_PCH_STD_HEADERS} ${OSTREL_PCH_QTCORE_HEADERS})
    if(TARGET GTest::gtest)
      ostrel_pch_set(ostrel_pch_qttest LIBS Qt6::Core GTest::gtest
                     HEADERS ${OSTREL_PCH_STD_HEADERS} ${OSTREL_PCH_QTCORE_HEADERS} ${OSTREL_PCH_GTEST_HEADERS})
    endif()
  endif()
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      ostrel_strip_test_debug_info(${target})
      if(OSTREL_PCH)
        ostrel_use_pch(${target})
      endif()
      get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
      if(NOT dirs)
        continue()
      endif()
      foreach(include IN LISTS dirs)
        string(FIND "${include}" "${CMAKE_BINARY_DIR}/" at)
        if(at EQUAL 0)
          set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${include})
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
