#pragma once
// The translations of the windows' texts as a Qt Linguist file (.ts) holds them: the tests' table of the
// English window. Header only.

#include <QFile>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>

class TranslationTable
{
public:
    // Reads a .ts file; an unreadable file gives an empty table (the tests then find every text missing).
    explicit TranslationTable(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QXmlStreamReader xml(&file);
        QString context;
        QString source;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation")) // a plural's forms, one after the other
                m_Texts.insert(Key(context, source), xml.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }

    bool isEmpty() const { return m_Texts.isEmpty(); }

    // The translation of a source text of the context; the source text itself when the file has none
    // (texts marked as not for translation, numbers).
    QString operator()(const QString& context, const QString& source) const
    {
        return m_Texts.value(Key(context, source), source);
    }

    // Every translation the file holds.
    QList<QString> Translations() const { return m_Texts.values(); }

private:
    static QString Key(const QString& context, const QString& source) { return context + QChar(0) + source; }

    QHash<QString, QString> m_Texts;
};
