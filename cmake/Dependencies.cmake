# Host: Debian's packaged libraries. Windows lane: spdlog and fmt header-only, and
# JsonCpp built static for mingw by `./tsy deps` (TSY_JSONCPP_ROOT), all through a
# build-local include folder that exposes only those three trees (never the whole of
# /usr/include, whose glibc headers would shadow mingw's).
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
  find_package(spdlog REQUIRED)
  find_package(fmt REQUIRED)
  find_package(jsoncpp REQUIRED)
  add_library(tsy::spdlog ALIAS spdlog::spdlog)
  add_library(tsy_jsoncpp_headers INTERFACE)
  target_link_libraries(tsy_jsoncpp_headers INTERFACE jsoncpp_lib)
endif()
