// Data sources a report walks: a detail band prints once per record, from the
// first to the last. OnFirst runs after the move to the first record, OnNext
// after every further move (also the one that passes the last record), so a
// caller can count as the report goes.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "report/report_value.h"

namespace tilorm {

class TDataSet;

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

// Walks a dataset. Dates become dates, numbers numbers, the rest text; a
// null field is empty.
class TDataSetSource : public TReportDataSource {
 public:
  TDataSetSource(std::string name, TDataSet& ds) : TReportDataSource(std::move(name)), ds_(ds) {}
  void First() override;
  void Next() override;
  bool Eof() const override;
  int FieldIndex(std::string_view name) const override;
  TReportValue FieldAt(int index) const override;
  TDataSet& DataSet() const { return ds_; }

 private:
  TDataSet& ds_;
};

}  // namespace tilorm
