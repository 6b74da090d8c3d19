// The tool's PDF support, loaded on first use: open_pdf and make_pdf_writer
// dlopen the PDF module (poppler and qpdf come with it), so a run on pages of
// other formats never pays for loading those libraries. The module is looked
// for beside the executable (the build folder), then in the library folder of
// the installed tree relative to the executable (so a tree copied elsewhere
// still works), then where it was configured to be installed.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "core/diagnostics.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "pdf_module/pdf_module.hpp"

namespace stavefix {

namespace {

/// The module's entry points, or why there are none.
struct Module {
  decltype(&stavefix_pdf_open) open = nullptr;
  decltype(&stavefix_pdf_writer) writer = nullptr;
  std::string error;
};

/// The folder of the running executable; empty when /proc cannot tell.
std::string tool_dir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

/// Tries each place in turn. A module that is there but does not load (a
/// library it needs is missing) is reported rather than passed over; when
/// none is there, the installed location's error is. The module stays
/// loaded for good: the sources and writers it makes run its code.
Module load() {
  Module m;
  std::string places[3];
  const std::string dir = tool_dir();
  if (!dir.empty()) {
    places[0] = dir + "/" STAVEFIX_PDF_MODULE_FILE;
    places[1] = dir + "/" STAVEFIX_PDF_MODULE_REL "/" STAVEFIX_PDF_MODULE_FILE;
  }
  places[2] = STAVEFIX_PDF_MODULE_DIR "/" STAVEFIX_PDF_MODULE_FILE;
  for (const std::string& place : places) {
    if (place.empty()) continue;
    // Bound lazily, as the tool binds its own libraries: a run uses few of
    // poppler's and qpdf's symbols. A missing library still fails here.
    void* handle = ::dlopen(place.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* e = ::dlerror();
      if (::access(place.c_str(), F_OK) == 0) {
        m.error = e ? e : place;
        return m;
      }
      if (m.error.empty()) m.error = e ? e : place;
      continue;
    }
    auto interface = reinterpret_cast<decltype(&stavefix_pdf_interface)>(::dlsym(handle, "stavefix_pdf_interface"));
    m.open = reinterpret_cast<decltype(&stavefix_pdf_open)>(::dlsym(handle, "stavefix_pdf_open"));
    m.writer = reinterpret_cast<decltype(&stavefix_pdf_writer)>(::dlsym(handle, "stavefix_pdf_writer"));
    if (interface == nullptr || m.open == nullptr || m.writer == nullptr) {
      m = Module{};
      m.error = place + ": not the PDF module of stavefix";
    } else if (interface() != kPdfModuleInterface) {
      m = Module{};
      m.error = place + ": the PDF module of another stavefix build";
    } else {
      return m;
    }
    ::dlclose(handle);
    return m;
  }
  return m;
}

/// Loaded once, by the first caller (function statics start thread-safely).
const Module& module() {
  static const Module m = load();
  return m;
}

/// The one line for a read or write that cannot happen; true when loaded.
bool loaded() {
  if (module().open != nullptr) return true;
  diag("Cannot load PDF support: %s\n", module().error.c_str());
  return false;
}

}  // namespace

/// The module's reader, or nullptr after the message.
std::unique_ptr<PageSource> open_pdf(const char* path, const ReadOptions& options) {
  if (!loaded()) return nullptr;
  return std::unique_ptr<PageSource>(module().open(path, &options));
}

/// The module's writer, or nullptr after the message.
std::unique_ptr<PageWriter> make_pdf_writer(const std::string& path, const WriteOptions& options) {
  if (!loaded()) return nullptr;
  return std::unique_ptr<PageWriter>(module().writer(path.c_str(), &options));
}

}  // namespace stavefix
