// The names of the public value types, as every front end writes them: the
// records' status field, the C API's strings, the service's JSON.
#include "core/names.h"

#include "core/service_numbers.h"

namespace zorvane {

std::string_view ServiceClassOf(std::uint8_t service) {
  return ServiceClassName(ServiceEntryAt(service).service_class);
}

std::string_view ServiceNameOf(std::uint8_t service) { return ServiceEntryAt(service).name; }

std::string_view StatusName(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kNotFound:
      return "not_found";
    case Status::kBadLength:
      return "bad_length";
    case Status::kBadPrefix:
      return "bad_prefix";
    case Status::kLandline:
      return "landline";
    case Status::kService:
      return "service";
  }
  return kUnknownName;
}

std::string_view OpenErrorName(OpenErrorCode code) {
  switch (code) {
    case OpenErrorCode::kOutOfMemory:
      return "out_of_memory";
    case OpenErrorCode::kNoSuchFile:
      return "no_such_file";
    case OpenErrorCode::kCannotRead:
      return "cannot_read";
    case OpenErrorCode::kNotADatabase:
      return "not_a_database";
    case OpenErrorCode::kWrongPassword:
      return "wrong_password";
  }
  return kUnknownName;
}

}  // namespace zorvane
