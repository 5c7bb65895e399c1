// A stand-in for the submission document writer, linked only into the
// tilorm-cli the print tests run: one line per coupon, walking the table to
// its end as the real writer does.
#include <fstream>

#include "core/errors.h"
#include "printing/report_vars.h"
#include "storage/dataset.h"

namespace {

const bool installed = [] {
  tilorm::SubmissionWriter() = [](tilorm::TDataSet& t, int code, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw tilorm::Exception("Не удалось создать файл '" + file + "'");
    out << "<stub code=\"" << code << "\">\n";
    for (t.First(); !t.Eof(); t.Next())
      out << "<c n=\"" << t.FieldByName("NCERTIF").AsString() << "\" s=\"" << t.FieldByName("SUM").AsString()
          << "\"/>\n";
    out << "</stub>\n";
    if (!out.flush()) throw tilorm::Exception("Не удалось записать файл '" + file + "'");
  };
  return true;
}();

}  // namespace
