// Every document stage gives the same bits on any thread count.
#include <gtest/gtest.h>

#include "document_util.hpp"

namespace gen = stavefix::pagegen;
using doctest::finish;
using doctest::opts;
using stavefix::Crop;

TEST(DocumentThreads, SameBitsOnAnyThreadCount) {
  gen::PageParams p;
  gen::photo_preset(p);
  p.curl = 12.0;
  const gen::Page page = gen::make_page(p);
  // Three option sets cover cleaning alone, cleaning with black and white and a sheet crop, and a
  // music crop without cleaning, so each document stage is compared across thread counts.
  const stavefix::DocumentOptions sets[] = {opts(true, false, Crop::none), opts(true, true, Crop::sheet),
                                            opts(false, false, Crop::music)};
  for (const stavefix::DocumentOptions& o : sets) {
    // One thread gives the reference; each finish call rebuilds its page from the same generated
    // grey bytes.
    const doctest::Result one = finish(page, o, 1);
    for (int threads : {2, 3, 7}) {
      SCOPED_TRACE(threads);
      const doctest::Result many = finish(page, o, threads);
      EXPECT_EQ(many.W, one.W);
      EXPECT_EQ(many.H, one.H);
      // Compares whole byte vectors at once, so a mismatch is reported once rather than per pixel.
      EXPECT_TRUE(many.grey == one.grey);
    }
  }
}
