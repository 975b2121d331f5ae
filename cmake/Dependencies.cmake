# spdlog and fmt header-only on both platforms, from Debian's headers. Host:
# Debian's packaged JsonCpp. Windows lane: the headers through a build-local folder
# that exposes only those three trees (never the whole of /usr/include, whose
# glibc headers would shadow mingw's).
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
  # spdlog and fmt header-only here too, compiled into the library and hidden with
  # it: its logger registry is then its own and goes with it when the library is
  # unloaded. The shared libspdlog is never unloaded (its unique symbols pin it),
  # and its registry would keep our logger, whose sink was unmapped, until exit.
  find_path(TSY_SPDLOG_INCLUDE spdlog/spdlog.h REQUIRED)
  find_path(TSY_FMT_INCLUDE fmt/format.h REQUIRED)
  find_package(jsoncpp REQUIRED)
  add_library(tsy_spdlog INTERFACE)
  target_compile_definitions(tsy_spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
  target_link_libraries(tsy_spdlog INTERFACE Threads::Threads)
  add_library(tsy::spdlog ALIAS tsy_spdlog)
  add_library(tsy_jsoncpp_headers INTERFACE)
  target_link_libraries(tsy_jsoncpp_headers INTERFACE jsoncpp_lib)
  set(TSY_HAVE_JSONCPP_LIB ON)
endif()
