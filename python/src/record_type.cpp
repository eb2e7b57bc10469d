#include "python/src/record_type.h"

#include <iterator>

namespace zorvane_python {
namespace {

PyStructSequence_Field kFields[] = {
    {kColumns[0], "the text as given"},
    {kColumns[1], "'ok', 'not_found', 'bad_length' or 'bad_prefix'"},
    {kColumns[2],
     "the number block the window asks the database for: seven digits for an "
     "eleven-digit number"},
    {kColumns[3], "the carrier that issued the block, '' unless status is 'ok'"},
    {kColumns[4], "the place as the window shows it, '' unless status is 'ok'"},
    {kColumns[5], "'' unless status is 'ok'"},
    {kColumns[6], "'' unless status is 'ok'"},
    {kColumns[7], "the postal code, '' unless status is 'ok'"},
    {kColumns[8], "the telephone area code, '' unless status is 'ok'"},
    {nullptr, nullptr},
};

constexpr char kDoc[] =
    "The answer for one text, a named tuple of str.\n\n"
    "status says how the text was judged: 'ok' (its block is in the database), "
    "'not_found' (an eleven-digit number beginning with 1 whose block is not), "
    "'bad_length' or 'bad_prefix' (rejected as the window rejects it). The place "
    "fields are '' unless status is 'ok'.";

constexpr char kName[] = "zorvane.Record";

}  // namespace

PyTypeObject* RecordType() {
  static_assert(std::size(kFields) == kColumns.size() + 1);
  static PyStructSequence_Desc desc = {kName, kDoc, kFields, static_cast<int>(kColumns.size())};
  static PyTypeObject* const type = PyStructSequence_NewType(&desc);
  return type;
}

PyObject* NewRecord(const std::array<PyObject*, kColumns.size()>& fields) {
  PyObject* record = PyStructSequence_New(RecordType());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (record != nullptr) {
      PyStructSequence_SET_ITEM(record, static_cast<Py_ssize_t>(i), fields[i]);
    } else {
      Py_XDECREF(fields[i]);
    }
  }
  return record;
}

}  // namespace zorvane_python
