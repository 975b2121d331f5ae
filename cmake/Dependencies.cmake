# spdlog and fmt header-only on both platforms, from Debian's headers. Host:
# Debian's packaged JsonCpp. Windows lane: JsonCpp built static for mingw by
# `./tsy deps` (TSY_JSONCPP_ROOT), and the headers through a build-local folder that
# exposes only those three trees (never the whole of /usr/include, whose glibc
# headers would shadow mingw's).
find_package(Threads REQUIRED)

if(WIN32)
  set(TSY_JSONCPP_ROOT "" CACHE PATH "JsonCpp built for this toolchain (include/json, lib/libjsoncpp.a)")
  find_library(TSY_JSONCPP_LIBRARY NAMES jsoncpp PATHS "${TSY_JSONCPP_ROOT}/lib"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TSY_JSONCPP_LIBRARY OR NOT EXISTS "${TSY_JSONCPP_ROOT}/include/json/json.h")
    message(FATAL_ERROR "No JsonCpp for mingw-w64 under '${TSY_JSONCPP_ROOT}': run ./tsy deps")
  endif()

  set(TSY_DEPS_INCLUDE "${CMAKE_BINARY_DIR}/deps-include")
  file(MAKE_DIRECTORY "${TSY_DEPS_INCLUDE}")
  foreach(pair "spdlog=/usr/include/spdlog" "fmt=/usr/include/fmt" "json=${TSY_JSONCPP_ROOT}/include/json")
    string(REPLACE "=" ";" kv "${pair}")
    list(GET kv 0 name)
    list(GET kv 1 src)
    file(CREATE_LINK "${src}" "${TSY_DEPS_INCLUDE}/${name}" SYMBOLIC)
  endforeach()

  add_library(tsy_spdlog INTERFACE)
  target_include_directories(tsy_spdlog SYSTEM INTERFACE "${TSY_DEPS_INCLUDE}")
  target_compile_definitions(tsy_spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
  add_library(tsy::spdlog ALIAS tsy_spdlog)

  add_library(tsy_jsoncpp_headers INTERFACE)
  target_include_directories(tsy_jsoncpp_headers SYSTEM INTERFACE "${TSY_DEPS_INCLUDE}")
  target_link_libraries(tsy_jsoncpp_headers INTERFACE "${TSY_JSONCPP_LIBRARY}")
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
endif()
