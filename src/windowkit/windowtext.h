#pragma once
// The window's side of the operator texts that the core writes (command checks, reply decoding, serial
// errors): they are marked source texts in Chinese, looked up in the translations that the program
// installed at start-up. With none installed they stay as they are written.

#include <text/operatortext.h>

#include <QString>

#include <string>

namespace WindowText {

// QCoreApplication::translate, for the core's functions that compose an operator text.
const OperatorText::Translate& Translate();

// A marked source text of the core, in the operator's language.
QString Translated(const char* context, const std::string& sourceText);

} // namespace WindowText
