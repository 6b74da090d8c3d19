// The PDF module's entry points: the PDF reader and writer behind plain C
// names, each object wrapped so that no exception of poppler, qpdf or the
// standard library leaves the module; the existing messages report them.
#include "pdf_module/pdf_module.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/diagnostics.hpp"

namespace stavefix {

namespace {

/// What an escaping exception says, for the writer's message.
const char* reason(const std::exception* e) { return e ? e->what() : "unknown error"; }

/// The PDF reader's source; a page whose decoding throws is a page that
/// cannot be rendered, left empty.
class GuardedSource : public PageSource {
 public:
  GuardedSource(std::unique_ptr<PageSource> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {}
  int page_count() const override { return inner_->page_count(); }
  std::string damage() const override { return inner_->damage(); }
  using PageSource::decode;
  bool decode(int k, DecodedPage* page, ReadScratch& scratch) override {
    try {
      return inner_->decode(k, page, scratch);
    } catch (...) {
      page->clear();
      diag("Cannot read PDF file %s: page %d cannot be rendered\n", path_.c_str(), k + 1);
      return false;
    }
  }

 private:
  std::unique_ptr<PageSource> inner_;
  std::string path_;
};

/// The PDF writer; an exception from a page or the commit is the writer's
/// own "Cannot write PDF" message.
class GuardedWriter : public PageWriter {
 public:
  GuardedWriter(std::unique_ptr<PageWriter> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {}
  bool add_page(const GreyPage& page) override {
    try {
      return inner_->add_page(page);
    } catch (const std::exception& e) {
      return failed(&e);
    } catch (...) {
      return failed(nullptr);
    }
  }
  bool commit() override {
    try {
      return inner_->commit();
    } catch (const std::exception& e) {
      return failed(&e);
    } catch (...) {
      return failed(nullptr);
    }
  }

 private:
  /// The message; always false.
  bool failed(const std::exception* e) {
    diag("Cannot write PDF %s: %s\n", path_.c_str(), reason(e));
    return false;
  }
  std::unique_ptr<PageWriter> inner_;
  std::string path_;
};

}  // namespace

}  // namespace stavefix

using stavefix::GuardedSource;
using stavefix::GuardedWriter;

/// kPdfModuleInterface as this module was compiled.
int stavefix_pdf_interface() { return stavefix::kPdfModuleInterface; }

/// A document that cannot even be opened without an exception is damaged.
stavefix::PageSource* stavefix_pdf_open(const char* path, const stavefix::ReadOptions* options) {
  try {
    std::unique_ptr<stavefix::PageSource> s = stavefix::open_pdf(path, *options);
    if (!s) return nullptr;
    return new GuardedSource(std::move(s), path);
  } catch (...) {
    stavefix::diag("Cannot read PDF file %s: damaged or not a PDF file\n", path);
    return nullptr;
  }
}

/// qpdf builds an empty document for the writer, which may throw.
stavefix::PageWriter* stavefix_pdf_writer(const char* path, const stavefix::WriteOptions* options) {
  try {
    return new GuardedWriter(stavefix::make_pdf_writer(path, *options), path);
  } catch (const std::exception& e) {
    stavefix::diag("Cannot write PDF %s: %s\n", path, e.what());
  } catch (...) {
    stavefix::diag("Cannot write PDF %s: %s\n", path, "unknown error");
  }
  return nullptr;
}
