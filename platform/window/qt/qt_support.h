// What the Qt backend's controls share: colours, fonts and texts turned into
// Qt's, GBK measures of Qt strings, and key events as virtual-key codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "platform/window/control.h"

class QKeyEvent;

namespace platform {

QColor 取颜色(颜色 色, const QPalette& 调色板);

// The record's font; the default GUI font when there is no usable record.
// Only face, height, weight and the three flags shape the Qt font; character
// set, precisions and quality have no Qt counterpart.
QFont 取字体(const std::optional<字体记录>& 记录);

QString 转界面文本(std::string_view gbk);
std::string 转程序文本(const QString& 文本);

// What of a text fits into 容量 GBK bytes: its longest prefix of whole
// characters that fits.
QString 截取字节容量(const QString& 文本, std::size_t 容量);
std::size_t Gbk字节数(const QString& 文本);

// The tooltip text as Qt shows it: wider than kTooltipMaxWidth, it becomes
// rich text that wraps at that width.
QString 提示文本(std::string_view 提示, const QFont& 提示字体);

// The virtual-key code of the key (0 when it has none). The keypad's digits,
// minus, decimal point and divide report the main keyboard's codes 0x30-0x39,
// 0xBD, 0xBE and 0xBF; both Enter keys report 13.
std::int32_t 虚拟键码(const QKeyEvent& 事件);

// 1 for Ctrl, 2 for Shift, 4 for Alt held down; a modifier key being pressed
// does not report itself.
std::int32_t 功能键状态(const QKeyEvent& 事件);

}  // namespace platform
