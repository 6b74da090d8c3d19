// The base of the readers whose files hold one page (PNG, JPEG): the path,
// the options and the check of the page number, so each reader only decodes.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "core/diagnostics.hpp"
#include "codec/page_source.hpp"

namespace stavefix {

class OnePageSource : public PageSource {
 public:
  OnePageSource(std::string path, const ReadOptions& options)
      : path_(std::move(path)), options_(options) {}
  int page_count() const override { return 1; }
  using PageSource::decode;

  /// Page 0 is the file's one page; any other number is refused with a message.
  bool decode(int k, DecodedPage* page, ReadScratch& scratch) override {
    page->clear();
    if (k != 0) {
      diag("%s has no page %d\n", path_.c_str(), k + 1);
      return false;
    }
    return decode_page(page, scratch);
  }

 protected:
  // Decodes the page; false after one message, page left empty.
  virtual bool decode_page(DecodedPage* page, ReadScratch& scratch) = 0;

  std::string path_;
  ReadOptions options_;
};

}  // namespace stavefix
