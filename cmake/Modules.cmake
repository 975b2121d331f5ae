# Each folder of the library is a module: an OBJECT library. A program or a shared
# library names the modules it uses with tsy_link; it then takes in, once each, the
# objects of those modules and of every module they depend on (an OBJECT library
# gives its objects only to the target that links it directly, so the closure is
# walked here).
#
# A module compiles against its own headers, the public headers and its DEPS' only:
# its include root in the build tree holds links to the headers of the folders its
# sources are in and nothing else, so every `#include "sdk/codec/json_codec.h"` keeps
# its spelling and an include of a module not named in DEPS fails to compile.

# The public headers (include/tessaly): the interface every module implements.
add_library(tsy_api INTERFACE)
target_include_directories(tsy_api INTERFACE "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>")

set(TSY_INCLUDE_ROOTS "${CMAKE_BINARY_DIR}/include-roots")

# Lays out the include root of `name`: for each folder of `sources`, a link to each
# of its headers (files only: a folder's subfolders are other modules).
function(tsy_module_include_root name)
  set(root "${TSY_INCLUDE_ROOTS}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  set(folders "")
  foreach(src IN LISTS ARGN)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(folder "${path}" DIRECTORY)
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${folder}")
    file(MAKE_DIRECTORY "${root}/${rel}")
    # A header added later is linked at the next build's configure step.
    file(GLOB headers CONFIGURE_DEPENDS "${folder}/*.h")
    foreach(header IN LISTS headers)
      get_filename_component(file "${header}" NAME)
      file(CREATE_LINK "${header}" "${root}/${rel}/${file}" SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${name} PUBLIC "${root}")
endfunction()

# The one way a platform's files are picked: `out` is SOURCES and, on Windows, WIN,
# else HOST.
function(tsy_pick_sources out)
  cmake_parse_arguments(P "" "" "SOURCES;HOST;WIN" ${ARGN})
  if(WIN32)
    set(${out} ${P_SOURCES} ${P_WIN} PARENT_SCOPE)
  else()
    set(${out} ${P_SOURCES} ${P_HOST} PARENT_SCOPE)
  endif()
endfunction()

function(tsy_module name)
  cmake_parse_arguments(M "" "" "SOURCES;HOST;WIN;DEPS" ${ARGN})
  tsy_pick_sources(srcs SOURCES ${M_SOURCES} HOST ${M_HOST} WIN ${M_WIN})
  add_library(${name} OBJECT ${srcs})
  tsy_module_include_root(${name} ${srcs})
  target_link_libraries(${name} PUBLIC tsy_api ${M_DEPS})
endfunction()

# The OBJECT libraries `items` reach through their usage requirements, themselves
# included; shared libraries are where their own objects are, so the walk stops there.
function(tsy_object_closure out)
  set(found "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    get_target_property(type "${item}" TYPE)
    if(NOT type STREQUAL "OBJECT_LIBRARY" OR item IN_LIST found)
      continue()
    endif()
    list(APPEND found "${item}")
    get_target_property(deps "${item}" INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tsy_link_closure target)
  tsy_object_closure(objects ${ARGN})
  # Each OBJECT library once on the link line: twice would bring its objects twice.
  list(REMOVE_ITEM objects ${ARGN})
  if(objects)
    target_link_libraries(${target} PRIVATE ${objects})
  endif()
endfunction()

# tsy_link(target items...): `target` (a program or a shared library) links
# `items`, and the objects of every module they reach. The closure is taken once
# the whole project is read, so a module defined after its user is not missed.
function(tsy_link target)
  # Here, where imported targets such as GTest's are seen; the closure is all
  # project targets, seen from the top.
  target_link_libraries(${target} PRIVATE ${ARGN})
  # A deferred call reads its arguments when it runs: they are written in now.
  list(JOIN ARGN "]] [[" items)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tsy_link_closure [[${target}]] [[${items}]])")
endfunction()

# Windows binaries carry their runtime so they run on their own.
function(tsy_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
  endif()
endfunction()

# tsy_shared_library(target MODULES m... BUILDING define [IN_IMAGE define]
#                    EXPORTS map.in [TEST_HOOKS name...])
# A shared library made of `MODULES` (and what they depend on). Its own modules
# compile with BUILDING, which the export header turns into dllexport on Windows;
# a program that links those modules' objects into itself (a unit test) gets
# IN_IMAGE instead, so it does not declare as imported what it links directly.
# Its exports are exactly its export macro's: on the host a linker version script
# (EXPORTS, configured) keeps everything else local, test builds adding their
# hooks; Windows DLLs carry their runtime.
function(tsy_shared_library target)
  cmake_parse_arguments(L "" "BUILDING;IN_IMAGE;EXPORTS" "MODULES;TEST_HOOKS" ${ARGN})
  add_library(${target} SHARED)
  foreach(module IN LISTS L_MODULES)
    target_compile_definitions(${module} PRIVATE ${L_BUILDING})
    if(L_IN_IMAGE)
      target_compile_definitions(${module} INTERFACE ${L_IN_IMAGE})
    endif()
  endforeach()
  tsy_link(${target} ${L_MODULES})
  target_include_directories(${target} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>" "$<INSTALL_INTERFACE:include>")
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
    tsy_static_runtime(${target})
    return()
  endif()
  set(hooks "")
  if(TSY_TEST_CLOCK)
    set(hooks tsy_test_clock_advance tsy_test_clock_offset ${L_TEST_HOOKS})
  endif()
  # What the export check expects beside the table.
  set_target_properties(${target} PROPERTIES TSY_TEST_EXPORTS "${hooks}")
  list(JOIN hooks "; " TSY_VERSION_SCRIPT_EXTRA)
  if(hooks)
    string(APPEND TSY_VERSION_SCRIPT_EXTRA ";")
  endif()
  get_filename_component(name "${L_EXPORTS}" NAME_WE)
  set(map "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
  configure_file("${L_EXPORTS}" "${map}" @ONLY)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${map}" -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
endfunction()
