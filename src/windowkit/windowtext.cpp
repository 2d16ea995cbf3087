#include <windowkit/windowtext.h>

#include <QCoreApplication>

namespace WindowText {

const OperatorText::Translate& Translate()
{
    static const OperatorText::Translate translate = [](const char* context, const char* sourceText) {
        return QCoreApplication::translate(context, sourceText).toStdString();
    };
    return translate;
}

QString Translated(const char* context, const std::string& sourceText)
{
    return QCoreApplication::translate(context, sourceText.c_str());
}

} // namespace WindowText
