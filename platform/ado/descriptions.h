// The descriptions of the layer's failures, worded as a Chinese-language
// provider words them. Descriptions that name a file or carry a reason of
// SQLite's are put together where they arise.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct sqlite3;

namespace ado {

inline constexpr std::u16string_view kObjectOpen = u"对象打开时，不允许操作。";
inline constexpr std::u16string_view kObjectClosed = u"对象关闭时，不允许操作。";
inline constexpr std::u16string_view kBadArgument =
    u"参数类型不正确，或不在可以接受的范围之内，或与其他参数冲突。";
inline constexpr std::u16string_view kNoCurrentRow =
    u"BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。";
inline constexpr std::u16string_view kNoSuchField = u"在对应所需名称或序数的集合中，未找到项目。";
inline constexpr std::u16string_view kConnectionUnusable =
    u"连接无法用于执行此操作。在此上下文中它可能已被关闭或无效。";
inline constexpr std::u16string_view kBadConnectionText =
    u"连接字符串的格式不正确：每一项都应为“名称=值”，引号必须成对。";
inline constexpr std::u16string_view kNoProvider = u"连接字符串中没有指定提供程序（Provider）。";
inline constexpr std::u16string_view kNoDataSource = u"连接字符串中没有指定数据源（Data Source）。";
inline constexpr std::u16string_view kBadPassword = u"不是有效的密码。";
inline constexpr std::u16string_view kNoCommandText = u"没有为记录集指定命令文本或表名。";
inline constexpr std::u16string_view kTextAfterStatement = u"在 SQL 语句结尾之后找到字符。";
inline constexpr std::u16string_view kNotReadOnly =
    u"数据库以只读方式打开，不能执行修改数据的语句。";
inline constexpr std::u16string_view kNoFilter = u"此提供程序不支持筛选条件。";
inline constexpr std::u16string_view kNoCurrentDirectory =
    u"无法确定当前目录，不能解析数据源的相对路径。";
inline constexpr std::u16string_view kOverBudget =
    u"读取记录时出错：语句超出了提供程序允许的工作量，已中止。";
inline constexpr std::u16string_view kResultTooLarge =
    u"结果集太大，客户端游标无法容纳；请改用服务器端游标。";

inline std::u16string Concat(std::initializer_list<std::u16string_view> parts) {
  std::u16string out;
  for (std::u16string_view part : parts) out += part;
  return out;
}

// SQLite's message for the last failure on the handle.
std::u16string SqliteMessage(sqlite3* db);

}  // namespace ado
