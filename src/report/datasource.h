// The data sources a report walks (the adapter over a dataset is the
// printing layer's: the engine knows no storage): a detail band prints once per record, from the
// first to the last. OnFirst runs after the move to the first record, OnNext
// after every further move (also the one that passes the last record), so a
// caller can count as the report goes.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/report_value.h"

namespace tilorm {

class TReportDataSource {
 public:
  explicit TReportDataSource(std::string name) : name_(std::move(name)) {}
  virtual ~TReportDataSource() = default;
  const std::string& Name() const { return name_; }

  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  // Index of a field by name (case ignored), -1 when there is none.
  virtual int FieldIndex(std::string_view name) const = 0;
  virtual TReportValue FieldAt(int index) const = 0;

  std::function<void()> OnFirst;
  std::function<void()> OnNext;

 private:
  std::string name_;
};

}  // namespace tilorm
