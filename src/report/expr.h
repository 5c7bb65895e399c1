// The expressions inside a template's texts: "[aSUM]", "[dbMain."FIO"]",
// "[mtAcct."PRICE" * mtAcct."CNT"]", "[dSUM] <> 0". Numbers, 'texts',
// variables, fields of data sources (source."FIELD" or source.FIELD), the
// four operations, comparisons, parentheses and iif(condition, then, else).
// "+" joins texts when either side is one.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_value.h"

namespace tilorm {

class TReportDataSource;

// What an expression asks while it is evaluated.
class TExprScope {
 public:
  virtual ~TExprScope() = default;
  virtual TReportValue Variable(const std::string& name) = 0;
  // nullptr when there is no data source of that name.
  virtual TReportDataSource* Source(const std::string& name) = 0;
};

struct TExprNode;

class TExpr {
 public:
  TExpr();
  ~TExpr();
  TExpr(TExpr&&) noexcept;
  TExpr& operator=(TExpr&&) noexcept;

  // Throws Exception with a Russian message (the caller adds the place).
  static TExpr Parse(std::string_view text);
  TReportValue Eval(TExprScope& scope) const;
  // Data source names the expression refers to.
  void CollectSources(std::vector<std::string>& out) const;
  // Variable names the expression refers to.
  void CollectVariables(std::vector<std::string>& out) const;

 private:
  std::unique_ptr<TExprNode> root_;
};

// Truth of a value: a non-zero number, a non-empty text, a non-empty date.
bool IsTrue(const TReportValue& v);
// The number a value stands for (texts parsed, otherwise 0).
double AsNumber(const TReportValue& v);

// A value as text in a display format: numbers "0", "0.00", "# ##0.00"
// (a "," or " " in front of the point groups thousands by spaces); dates
// "dd.mm.yyyy" (also "dd", "mm", "yyyy", "yy" alone). Without a format a
// whole number has no decimals and a date is dd.mm.yyyy.
std::string FormatReportValue(const TReportValue& v, std::string_view format);

}  // namespace tilorm
