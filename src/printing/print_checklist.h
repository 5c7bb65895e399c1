// The printed list of a register check: each finding with the coupon's row,
// certificate, name, verdict and message, and the totals, laid out by the
// report engine for the preview, the printer or a PDF file.
#pragma once
#include <string>

#include "registers/register_check.h"
#include "report/report.h"

namespace tilorm {

// What the verdict column says.
const char* VerdictText(CheckFinding::Verdict v);

// `registerName` heads the list (the register's file name).
TPreparedDoc PrepareCheckListReport(const CheckListing& listing, const std::string& registerName);

}  // namespace tilorm
