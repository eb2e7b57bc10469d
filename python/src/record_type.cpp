/*
 * Builds the zorvane.Record struct sequence type from a field table that pairs each name in
 * kColumns with its docstring, plus a type docstring and a name. RecordType makes the type on its
 * first call and returns the same pointer after that. NewRecord fills a new instance through
 * NewStructSequence. The descriptor gives kTupleFields as the sequence length, so any field past
 * that count exists only as an attribute.
 */
#include "python/src/record_type.h"

#include <iterator>

#include "python/src/struct_sequence.h"

namespace zorvane_python {
namespace {

// The {nullptr, nullptr} entry ends the table, which is how the struct sequence descriptor finds
// its length; there is one entry per column before it.
PyStructSequence_Field kFields[] = {
    {kColumns[0], "the text as given"},
    {kColumns[1],
     "'ok', 'not_found', 'bad_length' or 'bad_prefix'; with all_numbers also "
     "'landline' or 'service'"},
    {kColumns[2],
     "the number block the window asks the database for: seven digits for an "
     "eleven-digit number; a landline's national number; a service's number"},
    {kColumns[3], "the carrier that issued the block, '' unless status is 'ok'"},
    {kColumns[4], "the place as the window shows it, '' unless status is 'ok'"},
    {kColumns[5], "'' unless status is 'ok'"},
    {kColumns[6], "'' unless status is 'ok'"},
    {kColumns[7], "the postal code, '' unless status is 'ok'"},
    {kColumns[8], "the telephone area code, '' unless status is 'ok'"},
    {kColumns[9],
     "'emergency', 'public_service', 'carrier_service', 'national_service' or "
     "'toll_free' when status is 'service', else ''"},
    {kColumns[10], "a service's well-known name (110: '报警'), or ''"},
    {nullptr, nullptr},
};

constexpr char kDoc[] =
    "The answer for one text, a named tuple of str.\n\n"
    "status says how the text was judged: 'ok' (its block is in the database), "
    "'not_found' (an eleven-digit number beginning with 1 whose block is not), "
    "'bad_length' or 'bad_prefix' (rejected as the window rejects it); with "
    "all_numbers also 'landline' (the place fields are the area code's, the carrier '') "
    "and 'service'. The place fields are '' for the other statuses. service_class "
    "and service_name are read by name only: the tuple is the first nine fields.";

constexpr char kName[] = "zorvane.Record";

}  // namespace

PyTypeObject* RecordType() {
  // With 11 columns this requires 12 entries, so adding a column to kColumns without a field here
  // fails to compile.
  static_assert(std::size(kFields) == kColumns.size() + 1);
  // The last member is 9: indices 0 to 8 index and unpack as a tuple, while service_class and
  // service_name (fields 9 and 10) are reachable by name only.
  static PyStructSequence_Desc desc = {kName, kDoc, kFields, static_cast<int>(kTupleFields)};
  // A function-local static, so the type is created once, on the first call, and every later call
  // returns that pointer.
  static PyTypeObject* const type = PyStructSequence_NewType(&desc);
  return type;
}

PyObject* NewRecord(const std::array<PyObject*, kColumns.size()>& fields) {
  return NewStructSequence(RecordType(), fields);
}

}  // namespace zorvane_python
