// The check of a written submission document: read back with a conforming
// streaming XML parser and validated against the document's schema (the
// same schema ships beside the program as submission.xsd), before the
// document is handed over.
//
// Only the first fault is reported, located in the document's own terms:
// which coupon (its row and certificate), which element and attribute, and
// the value there. Turning that into the clerk's words is the caller's.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tilorm {

inline constexpr const char* kSchemaFileName = "submission.xsd";

// The schema text built into the program.
std::string_view SubmissionSchemaText();

enum class TDocumentFaultKind {
  Ampersand,            // a bare & in a value: no conforming parser reads past it
  Unreadable,           // anything else that makes the document unreadable
  WrongForm,            // a date or number not in its form
  TooLong,              // a value longer than its field
  MissingAttribute,     // an attribute the element must have
  UnexpectedAttribute,  // an attribute the element must not have
  MisplacedElement,     // an element missing, unknown or out of order
  Other,                // any other finding of the schema
};

struct TDocumentFault {
  TDocumentFaultKind kind = TDocumentFaultKind::Other;
  int row = 0;                // the coupon, from 1 in document order; 0: outside any coupon
  int child = 0;              // the child within that coupon, from 1; 0: not in a child
  std::string couponElement;  // BTAL1, BTAL2 or BTAL3; empty outside any coupon
  std::string series;         // the coupon's SCERTIF and NCERTIF as written (UTF-8)
  std::string number;
  std::string element;    // where the fault is (HEADER, PERSON, CHILD …)
  std::string attribute;  // empty for a fault of the element itself
  std::string value;      // the attribute's value as written (UTF-8)
  int limit = 0;          // TooLong: the longest value allowed
  std::string detail;     // the parser's own words
  std::uint64_t offset = 0;
};

// Reads the document at `path` and validates it as it goes. The first fault,
// or nothing for a document any conforming reader accepts. A file that cannot
// be opened fails with the system's error.
std::optional<TDocumentFault> CheckSubmission(const std::string& path);

}  // namespace tilorm
