# Helpers shared by every subsystem's CMakeLists.txt.

# tarvo_add_subdirs([FIRST dir...] [LAST dir...]): adds the subdirectories of
# the current source dir that have a CMakeLists.txt: FIRST in the order given,
# then any others alphabetically, then LAST. A new subsystem only needs its own
# folder.
function(tarvo_add_subdirs)
  cmake_parse_arguments(S "" "" "FIRST;LAST" ${ARGN})
  set(done ${S_LAST})
  foreach(d IN LISTS S_FIRST)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
      list(APPEND done ${d})
    endif()
  endforeach()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(d IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${d}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt
       AND NOT d IN_LIST done)
      add_subdirectory(${d})
    endif()
  endforeach()
  foreach(d IN LISTS S_LAST)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# tarvo_add_test(NAME name SOURCES ... LIBS ... [LABELS core|qt|...])
# One GoogleTest executable; its cases are registered with CTest one by one.
# LABELS "core" marks tests that the sanitizer run in CI executes.
function(tarvo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TARVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_LABELS)
    set(T_LABELS core)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tarvo_add_bench(NAME name SOURCES ... LIBS ...)
function(tarvo_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_compile_definitions(${B_NAME} PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# tarvo_add_fuzzer(NAME name SOURCES ... LIBS ...): a libFuzzer target.
function(tarvo_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_definitions(${F_NAME} PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TARVO_FUZZERS "${F_NAME}")
  set_property(TARGET ${F_NAME} PROPERTY TARVO_FUZZ_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# tarvo_write_fuzz_manifest(file): one line per fuzz target, "name<TAB>
# executable<TAB>folder of its sources", for scripts/run-fuzzers.sh. The
# list comes from the build, so a target that stops building is missed as
# an absent executable, not silently skipped.
function(tarvo_write_fuzz_manifest file)
  get_property(fuzzers GLOBAL PROPERTY TARVO_FUZZERS)
  set(text "")
  foreach(f IN LISTS fuzzers)
    get_target_property(dir ${f} TARVO_FUZZ_SOURCE_DIR)
    string(APPEND text "${f}\t$<TARGET_FILE:${f}>\t${dir}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${text}")
endfunction()

# tarvo_folder_headers(target PUBLIC|PRIVATE|INTERFACE): makes the headers
# of the current source folder reachable from target as "<folder>/x.h", and
# nothing else of src/. The include root is a directory of the build tree
# that holds one symlink, <folder> -> the source folder; a library exports it
# PUBLIC, so that exactly the libraries it links pass their headers on.
# Including a header of a library that is not linked then fails to compile.
function(tarvo_folder_headers target scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder STREQUAL "" OR folder MATCHES "^\\.\\.")
    message(FATAL_ERROR "tarvo_folder_headers(${target}): ${CMAKE_CURRENT_SOURCE_DIR} is not below src/")
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# tarvo_library(name [SHARED] SOURCES ... DEPS ...): a library of ours. It
# sees the headers of its own folder and those of its DEPS (and, through
# them, of what they link), nothing else. Without sources yet it is an
# interface library. DEPS must name every folder of src/ whose headers the
# library includes; scripts/check-layers.py holds the same table.
function(tarvo_library name)
  cmake_parse_arguments(L "SHARED" "" "SOURCES;DEPS" ${ARGN})
  if(NOT L_SOURCES)
    add_library(${name} INTERFACE)
    tarvo_folder_headers(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
    return()
  endif()
  if(L_SHARED)
    add_library(${name} SHARED ${L_SOURCES})
  else()
    add_library(${name} STATIC ${L_SOURCES})
  endif()
  tarvo_folder_headers(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

# tarvo_write_layer_deps(file): writes, for each folder of src/, the other
# folders whose targets its targets link directly ("engine: document model
# utils"), for scripts/check-layers.py --cmake-deps to compare with its table.
function(tarvo_write_layer_deps file)
  set(dirs ${PROJECT_SOURCE_DIR}/src)
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    if(dir STREQUAL "${PROJECT_SOURCE_DIR}/src")
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${dir})
    string(REGEX REPLACE "/.*" "" folder "${rel}")
    get_property(ts DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS ts)
      set(folder_of_${t} ${folder})
      list(APPEND targets ${t})
    endforeach()
  endwhile()
  set(folders)
  foreach(t IN LISTS targets)
    set(folder ${folder_of_${t}})
    list(APPEND folders ${folder})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    foreach(l IN LISTS links)
      if(DEFINED folder_of_${l} AND NOT folder_of_${l} STREQUAL folder)
        list(APPEND deps_of_${folder} ${folder_of_${l}})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  set(text "")
  foreach(folder IN LISTS folders)
    set(deps ${deps_of_${folder}})
    if(deps)
      list(REMOVE_DUPLICATES deps)
      list(SORT deps)
    endif()
    list(JOIN deps " " deps)
    string(APPEND text "${folder}: ${deps}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# tarvo_add_hub_test(NAME name SOURCES ... LIBS ...): a test binary that runs
# on a private session bus of its own (dbus-run-session), where the built
# broadcast hub fanmere is started by D-Bus activation on the first call, as
# in a user's session. One CTest test runs the whole binary; nothing is
# added without dbus-run-session or the hub.
function(tarvo_add_hub_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_program(DBUS_RUN_SESSION dbus-run-session)
  if(NOT DBUS_RUN_SESSION OR NOT TARGET fanmere)
    return()
  endif()
  set(SERVICE_DIR ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}-services)
  file(GENERATE OUTPUT ${SERVICE_DIR}/com.korvane.Fanmere.service
    CONTENT "[D-BUS Service]\nName=com.korvane.Fanmere\nExec=/usr/bin/env FANMERE_IDLE_EXIT_MS=2000 $<TARGET_FILE:fanmere>\n")
  configure_file(${PROJECT_SOURCE_DIR}/tests/logon_server/dbus-session.conf.in
    ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}-bus.conf @ONLY)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TARVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(${T_NAME} fanmere)
  add_test(NAME ${T_NAME}
    COMMAND ${DBUS_RUN_SESSION} --config-file=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}-bus.conf -- $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES LABELS qt ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 180)
endfunction()

# tarvo_dbus_client_library(NAME lib XML interface.xml CLASS ProxyClass
#                           HEADER header_basename SOURCES ... DEPS ...):
# a client library whose D-Bus proxy class is generated from the interface
# description at build time, so that client and server share one
# definition.
function(tarvo_dbus_client_library)
  cmake_parse_arguments(L "" "NAME;XML;CLASS;HEADER" "SOURCES;DEPS" ${ARGN})
  set_source_files_properties(${L_XML} PROPERTIES CLASSNAME ${L_CLASS})
  qt_add_dbus_interface(generated ${L_XML} ${L_HEADER})
  tarvo_library(${L_NAME} SOURCES ${L_SOURCES} ${generated} DEPS ${L_DEPS} Qt6::Core Qt6::DBus)
  set_target_properties(${L_NAME} PROPERTIES AUTOMOC ON)
  target_include_directories(${L_NAME} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
