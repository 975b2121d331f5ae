// The one export macro of tessaly_base. Everything not marked with it stays
// inside the library (hidden visibility on the host, no dllexport on Windows).
#pragma once

#if defined(_WIN32)
#  if defined(TESSALY_BUILDING_BASE)
#    define TESSALY_API __declspec(dllexport)
// A program that links the library's objects into itself (a unit test) calls them
// directly, not through an import.
#  elif defined(TESSALY_BASE_IN_IMAGE)
#    define TESSALY_API
#  else
#    define TESSALY_API __declspec(dllimport)
#  endif
#else
#  define TESSALY_API __attribute__((visibility("default")))
#endif

// Plain, undecorated names for the C-style exports.
#define TESSALY_C_API extern "C" TESSALY_API
