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
#include <variant>
#include <vector>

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

// A word inside an operator text that is translated too ("命名管道"), with kt540ctl's English for it.
struct Word
{
    const char* source = ""; // marked source text
    std::string english;
};

// An operator text that kt540ctl says in its own English and the window in the operator's language: a
// marked pattern of the source language and kt540ctl's English pattern, with the parts (a path, a key, a
// line number) kept apart from the words. A part is data, kept as it is, or a Word. Either pattern may
// leave out a part that the other uses: kt540ctl keeps a parser's own English words where the window
// says in its language what they mean.
struct Phrase
{
    const char* context = "";
    const char* pattern = "";        // marked source text with %1 ... %9
    const char* englishPattern = ""; // the same with the same parts, as kt540ctl says it
    std::vector<std::variant<std::string, Word>> parts;
};

// The phrase as kt540ctl says it.
std::string InEnglish(const Phrase& phrase);
// The phrase in the language of `translate` (the source language through AsWritten).
std::string InLanguage(const Phrase& phrase, const Translate& translate);

} // namespace OperatorText
