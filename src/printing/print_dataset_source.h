// The report data source over a dataset, for the report engine to walk a
// register or any other table.
#pragma once
#include <string>
#include <string_view>

#include "report/datasource.h"

namespace tilorm {

class TDataSet;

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
