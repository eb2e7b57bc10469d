// The window's decomposition: the number box's text through the engine's
// decomposition (core/decomposition.h) into the state the lookup command
// reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/decomposition.h"

class 查询界面;

// The block of the last decomposition (GBK; empty at start) and its leading
// element (0 at start). Read by the lookup command; 号段 is released at exit.
extern std::string 号段;
extern std::int32_t 首位数字;

// Decomposes the number box's text into 首位数字 and 号段.
void 分解号码(const 查询界面& 界面);

// 号段 as an SQL string literal: single quotes doubled (never inside a
// double-byte character), then enclosed in single quotes.
std::string 加引号(std::string_view 号段文本);
