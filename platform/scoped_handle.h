// Move-only owners for Win32 handles. One template, a traits type per handle
// kind that knows its invalid value and how to close it.
#pragma once

#include <utility>

#include "platform/win_headers.h"

#include <wincrypt.h>

namespace tsy::platform {

template <typename Traits>
class ScopedHandle {
 public:
  using handle_type = typename Traits::handle_type;

  ScopedHandle() noexcept : handle_(Traits::Invalid()) {}
  explicit ScopedHandle(handle_type h) noexcept : handle_(h) {}
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { reset(); }

  handle_type get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return Traits::IsValid(handle_); }

  // Closes the held handle; the caller's last-error value survives the close.
  void reset(handle_type h = Traits::Invalid()) noexcept {
    if (Traits::IsValid(handle_)) {
      DWORD saved = ::GetLastError();
      Traits::Close(handle_);
      ::SetLastError(saved);
    }
    handle_ = h;
  }
  handle_type release() noexcept { return std::exchange(handle_, Traits::Invalid()); }
  // For out-parameters: closes what is held and hands out the slot.
  handle_type* put() noexcept {
    reset();
    return &handle_;
  }

 private:
  handle_type handle_;
};

struct KernelHandleTraits {  // OpenProcess, OpenProcessToken, CreateEvent: NULL is invalid
  using handle_type = HANDLE;
  static HANDLE Invalid() noexcept { return nullptr; }
  static bool IsValid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};

struct FileHandleTraits {  // CreateFile: INVALID_HANDLE_VALUE is invalid
  using handle_type = HANDLE;
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};

template <typename T>
struct LocalMemTraits {  // memory the system allocated for us with LocalAlloc
  using handle_type = T;
  static T Invalid() noexcept { return nullptr; }
  static bool IsValid(T h) noexcept { return h != nullptr; }
  static void Close(T h) noexcept { ::LocalFree(reinterpret_cast<HLOCAL>(h)); }
};

struct ServiceHandleTraits {  // OpenSCManager, OpenService: NULL is invalid
  using handle_type = SC_HANDLE;
  static SC_HANDLE Invalid() noexcept { return nullptr; }
  static bool IsValid(SC_HANDLE h) noexcept { return h != nullptr; }
  static void Close(SC_HANDLE h) noexcept { ::CloseServiceHandle(h); }
};

struct RegistryKeyTraits {  // RegOpenKeyEx, RegCreateKeyEx: NULL is invalid
  using handle_type = HKEY;
  static HKEY Invalid() noexcept { return nullptr; }
  static bool IsValid(HKEY h) noexcept { return h != nullptr; }
  static void Close(HKEY h) noexcept { ::RegCloseKey(h); }
};

struct CryptProviderTraits {  // CryptAcquireContext: 0 is invalid
  using handle_type = HCRYPTPROV;
  static HCRYPTPROV Invalid() noexcept { return 0; }
  static bool IsValid(HCRYPTPROV h) noexcept { return h != 0; }
  static void Close(HCRYPTPROV h) noexcept { ::CryptReleaseContext(h, 0); }
};

using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;
using ScopedFileHandle = ScopedHandle<FileHandleTraits>;
using ScopedServiceHandle = ScopedHandle<ServiceHandleTraits>;
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;
using ScopedCryptProvider = ScopedHandle<CryptProviderTraits>;
template <typename T>
using ScopedLocal = ScopedHandle<LocalMemTraits<T>>;

}  // namespace tsy::platform
