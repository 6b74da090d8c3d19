// One page of a many-page source, seen as a source of one page: a run that
// straightens page k of a PDF alone (a cluster's task, a page done again)
// gives the bytes that page gets in a run over the whole file.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "codec/page_source.hpp"

namespace stavefix {

class PagePick : public PageSource {
 public:
  // page: 0-based, below from->page_count().
  PagePick(std::unique_ptr<PageSource> from, int page) : from_(std::move(from)), page_(page) {}
  int page_count() const override { return 1; }
  using PageSource::decode;
  /// Page 0 is the picked page; the source refuses any other.
  bool decode(int k, DecodedPage* page, ReadScratch& scratch) override {
    return from_->decode(k == 0 ? page_ : from_->page_count(), page, scratch);
  }
  std::string damage() const override { return from_->damage(); }

 private:
  std::unique_ptr<PageSource> from_;
  int page_;
};

}  // namespace stavefix
