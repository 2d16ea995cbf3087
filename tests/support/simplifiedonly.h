#pragma once
// The characters that only the Simplified script writes, as Unicode's Unihan variant data says
// (tests/translations/simplified_only.sh writes the list at configure time; scripts/setup.sh installs
// unicode-data, which holds the data): no Traditional Chinese text may hold one. Header only.

#include <QFile>
#include <QSet>
#include <QString>

namespace SimplifiedOnly {

// The list the build wrote; empty when it could not be read (a test must then fail, not pass).
inline const QSet<char32_t>& Characters()
{
    static const QSet<char32_t> characters = [] {
        QSet<char32_t> read;
        QFile file(QStringLiteral(KT540_SIMPLIFIED_ONLY));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return read;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            bool number = false;
            const uint code = line.startsWith("U+") ? line.mid(2).toUInt(&number, 16) : 0;
            if (number)
                read.insert(char32_t(code));
        }
        return read;
    }();
    return characters;
}

// The Simplified-only characters of a text, in order, each once: empty for a Traditional text.
inline QString In(const QString& text)
{
    QString found;
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (Characters().contains(c) && !found.contains(character))
            found += character;
    }
    return found;
}

} // namespace SimplifiedOnly
