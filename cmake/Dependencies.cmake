# Host: Debian's packaged libraries. Windows lane: spdlog and fmt header-only and
# JsonCpp's headers, through a build-local folder that exposes only those three
# trees (never the whole of /usr/include, whose glibc headers would shadow mingw's).
find_package(Threads REQUIRED)

if(WIN32)
  set(TSY_DEPS_INCLUDE "${CMAKE_BINARY_DIR}/deps-include")
  file(MAKE_DIRECTORY "${TSY_DEPS_INCLUDE}")
  foreach(pair "spdlog=/usr/include/spdlog" "fmt=/usr/include/fmt" "json=/usr/include/jsoncpp/json")
    string(REPLACE "=" ";" kv "${pair}")
    list(GET kv 0 name)
    list(GET kv 1 src)
    if(NOT EXISTS "${TSY_DEPS_INCLUDE}/${name}")
      file(CREATE_LINK "${src}" "${TSY_DEPS_INCLUDE}/${name}" SYMBOLIC)
    endif()
  endforeach()

  add_library(tsy_spdlog INTERFACE)
  target_include_directories(tsy_spdlog SYSTEM INTERFACE "${TSY_DEPS_INCLUDE}")
  target_compile_definitions(tsy_spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
  add_library(tsy::spdlog ALIAS tsy_spdlog)

  # Headers only: no mingw build of JsonCpp exists here, so its users compile but
  # only link where a toolchain provides the library.
  add_library(tsy_jsoncpp_headers INTERFACE)
  target_include_directories(tsy_jsoncpp_headers SYSTEM INTERFACE "${TSY_DEPS_INCLUDE}")
  find_library(TSY_JSONCPP_LIBRARY NAMES jsoncpp)
  set(TSY_HAVE_JSONCPP_LIB OFF)
  if(TSY_JSONCPP_LIBRARY)
    set(TSY_HAVE_JSONCPP_LIB ON)
  endif()
else()
  find_package(spdlog REQUIRED)
  find_package(fmt REQUIRED)
  find_package(jsoncpp REQUIRED)
  add_library(tsy::spdlog ALIAS spdlog::spdlog)
  add_library(tsy_jsoncpp_headers INTERFACE)
  target_link_libraries(tsy_jsoncpp_headers INTERFACE jsoncpp_lib)
  set(TSY_HAVE_JSONCPP_LIB ON)
endif()
