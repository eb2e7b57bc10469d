// The admission of a file when SQLite fails part-way through reading its
// keys: out of memory and a read error are not a verdict on the file, and
// each comes back with SQLite's own code.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/admission.h"
#include "tests/support/fixture_db.h"

namespace {

// A VFS over the default one whose reads, once armed, fail with one code or
// give bytes that are no SQLite file's. Registered once, never the default.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

int g_fault = SQLITE_OK;  // what an armed read does; SQLITE_OK: read as usual
sqlite3_vfs* g_real_vfs = nullptr;

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

int FaultRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  if (g_fault == SQLITE_NOTADB) {
    std::memset(buffer, 'x', static_cast<std::size_t>(amount));
    return SQLITE_OK;
  }
  if (g_fault != SQLITE_OK) return g_fault;
  return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}

const sqlite3_io_methods kFaultMethods = {
    1,
    [](sqlite3_file* f) {
      const int rc = Real(f)->pMethods->xClose(Real(f));
      sqlite3_free(Real(f));
      return rc;
    },
    FaultRead,
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
    [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) {
      return Real(f)->pMethods->xFileSize(Real(f), size);
    },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
    [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
    [](sqlite3_file* f, int op, void* arg) {
      return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    // Version 1: no shared memory, no memory mapping.
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int FaultOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* fault = reinterpret_cast<FaultFile*>(file);
  fault->base.pMethods = nullptr;
  fault->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_real_vfs->szOsFile));
  if (fault->real == nullptr) return SQLITE_NOMEM;
  std::memset(fault->real, 0, static_cast<std::size_t>(g_real_vfs->szOsFile));
  const int rc = g_real_vfs->xOpen(g_real_vfs, name, fault->real, flags, out_flags);
  if (rc != SQLITE_OK || fault->real->pMethods == nullptr) {
    sqlite3_free(fault->real);
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  fault->base.pMethods = &kFaultMethods;
  return SQLITE_OK;
}

sqlite3_vfs* FaultVfs() {
  static sqlite3_vfs vfs = [] {
    g_real_vfs = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v = *g_real_vfs;
    v.iVersion = 1;
    v.szOsFile = sizeof(FaultFile);
    v.pNext = nullptr;
    v.zName = "zorvane-fault";
    v.xOpen = FaultOpen;
    return v;
  }();
  static const int registered = sqlite3_vfs_register(&vfs, 0);
  EXPECT_EQ(registered, SQLITE_OK);
  return &vfs;
}

TEST(Admission, AReadThatFailsDuringTheScanIsReportedAsWhatItIs) {
  const zorvane_test::TempDir dir;
  const auto file = dir / "Mobile_DB.dat";
  zorvane_test::WriteProviderDb(file, core::kDatabasePassword, "CREATE TABLE t(x);");
  FaultVfs();
  struct Case {
    int fault;  // what each read does once the schema is in
    int code;
    core::Admission::Outcome outcome;
  };
  const Case cases[] = {
      {SQLITE_OK, 0, core::Admission::kAdmitted},
      {SQLITE_IOERR_NOMEM, SQLITE_NOMEM, core::Admission::kUnreadable},
      {SQLITE_IOERR_READ, SQLITE_IOERR, core::Admission::kUnreadable},
      {SQLITE_NOTADB, SQLITE_NOTADB, core::Admission::kNotOurs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READONLY, "zorvane-fault"),
              SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    // The schema is read now, so that the admission's statement is made
    // without reading, and the first read it does is its scan's.
    ASSERT_EQ(
        sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr),
        SQLITE_OK);
    g_fault = c.fault;
    const core::Admission admission = core::AdmitDatabase(db.get(), core::kDatabasePassword);
    g_fault = SQLITE_OK;
    EXPECT_EQ(admission.outcome, c.outcome) << admission.reason;
    EXPECT_EQ(admission.sqlite_code, c.code) << admission.reason;
  }
}

}  // namespace
