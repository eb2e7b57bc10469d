/*
 * Wraps a data-access connection and a record set. The connection turns a GBK path and password
 * into connection text and opens it. The record set, once bound to a connection, opens a statement
 * or a table and reads fields of the current row as text. Text is converted between GBK and
 * Unicode at each call.
 */
#include "lookup/data_components.h"

#include "core/stored_value.h"
#include "lookup/query_view.h"
#include "os/gbk.h"
#include "platform/ado/connection_text.h"

namespace {

constexpr std::int32_t kStaticCursor = 3;
constexpr std::int32_t kOptimisticLock = 3;
constexpr std::int32_t kConnectUnspecified = -1;

}  // namespace

数据库连接::数据库连接(std::unique_ptr<ado::Connection> 连接对象)
    : 连接对象_(std::move(连接对象)) {}

数据库连接::~数据库连接() {
  if (连接对象_ && 连接对象_->IsOpen()) (void)连接对象_->Close();
}

bool 数据库连接::连接数据库文件(std::string_view 文件路径, std::string_view 密码) {
  const std::u16string 文本 =
      ado::MakeConnectionText(os::GbkToUnicode(文件路径), os::GbkToUnicode(密码));
  // The GBK text is stored before any check, so 连接文本() holds the last attempt even when there is
  // no connection object or the open fails.
  连接文本_ = os::UnicodeToGbk(文本);

  if (!连接对象_) return false;
  if (连接对象_->IsOpen()) (void)连接对象_->Close();
  return 连接对象_->Open(文本, u"", u"", kConnectUnspecified).ok();
}

记录集::记录集(错误提示& 提示, std::unique_ptr<ado::Recordset> 记录集对象)
    : 提示_(提示), 记录集对象_(std::move(记录集对象)) {}

记录集::~记录集() {
  if (记录集对象_ && 记录集对象_->IsOpen()) (void)记录集对象_->Close();
}

bool 记录集::绑定连接(数据库连接& 连接) {
  绑定的连接_ = &连接;
  return true;
}

bool 记录集::打开记录集(std::string_view 源文本, std::int32_t 源类型,
                        std::optional<std::int32_t> 游标位置) {
  // A cursor location outside kUseNone..kUseClient fails before anything changes. A table source
  // has its location checked but never applied.
  if (游标位置 && (*游标位置 < ado::kUseNone || *游标位置 > ado::kUseClient)) return false;
  if (源类型 == ado::kCmdText) {
    if (记录集对象_) (void)记录集对象_->SetCursorLocation(游标位置.value_or(ado::kUseClient));
  } else if (源类型 != ado::kCmdTable) {
    return false;
  }

  // An empty source keeps the previous text, so a reopen can repeat the last statement.
  if (!源文本.empty()) 源文本_ = std::string(源文本);
  if (绑定的连接_ == nullptr || !记录集对象_ || 源文本_.empty()) return false;

  if (记录集对象_->IsOpen()) {
    (void)记录集对象_->SetFilter(u"");
    (void)记录集对象_->Close();
  }

  ado::Status 状态 = 记录集对象_->Open(os::GbkToUnicode(源文本_), 绑定的连接_->连接对象(),
                                       kStaticCursor, kOptimisticLock, 源类型);
  if (状态.ok()) return true;
  提示_.显示错误框(os::UnicodeToGbk(状态.description()));
  return false;
}

bool 记录集::读字段文本(std::string_view 字段名, std::string& 变量) {
  std::string 值文本;
  bool 成功 = false;
  if (记录集对象_ && 记录集对象_->IsOpen() && !记录集对象_->Eof()) {
    ado::Variant 值;
    if (记录集对象_->Collect(os::GbkToUnicode(字段名), &值).ok()) {
      值文本 = core::ValueText(值);
      成功 = true;
    }
  }
  变量 = std::move(值文本);
  return 成功;
}
