// The library's page record from the one the command line's report keeps.
#pragma once

#include <stavefix/stavefix.hpp>

#include "report/page_report.hpp"

namespace stavefix {

// Copies rep into *info, reusing its storage.
void to_page_info(const PageReport& rep, PageInfo* info);

// Back, for the JSON text.
PageReport from_page_info(const PageInfo& info);

}  // namespace stavefix
