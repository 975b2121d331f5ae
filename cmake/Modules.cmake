# Each folder of the library is a static module library; the shared libraries take
# them whole, and unit tests link the module they test.
function(tsy_module name)
  cmake_parse_arguments(M "" "" "SOURCES;HOST;WIN;DEPS" ${ARGN})
  set(srcs ${M_SOURCES})
  if(WIN32)
    list(APPEND srcs ${M_WIN})
  else()
    list(APPEND srcs ${M_HOST})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/include")
  target_compile_definitions(${name} PUBLIC TESSALY_BUILDING_BASE)
  target_link_libraries(${name} PUBLIC ${M_DEPS})
endfunction()

# Windows binaries carry their runtime so they run on their own.
function(tsy_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
  endif()
endfunction()
