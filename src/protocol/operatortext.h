#pragma once
// Texts that the operator reads are written in the window's source language, Chinese.
// KT540_TRANSLATE_NOOP marks such a text for Qt's translation tools (lupdate takes it for
// QT_TRANSLATE_NOOP) and leaves it as it is; code that composes an operator text from such pieces takes
// a Translate, through which the window looks each piece up in the operator's language.
// Plain C++: the protocol knows no Qt.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#define KT540_TRANSLATE_NOOP(context, sourceText) sourceText

namespace OperatorText {

// The text in the operator's language for a marked source text of the given context.
using Translate = std::function<std::string(const char* context, const char* sourceText)>;

// The source text as it stands (the window's language when no other is chosen).
std::string AsWritten(const char* context, const char* sourceText);

// The pattern with %1, %2, ... %9 replaced by the values in that order; other text is kept.
std::string Fill(std::string_view pattern, std::initializer_list<std::string> values);

// A detail that a lower layer hands up as text, in the operator's language: looked up whole; a detail
// composed from a marked pattern ending in "%1" and a number ("锁文件属于进程 1234") is looked up as
// its pattern, and the number filled in again; a detail "TEXT: DATA" whose TEXT is a marked text is
// looked up as TEXT, and DATA (an address, another program's words) kept as it is.
std::string TranslateDetail(const Translate& translate, const char* context, const std::string& detail);

} // namespace OperatorText
