// Each language of the table as the program loads it: its own translation from the build's embedded
// ones, Qt's from Qt's translations folder, each in place of the language before.

#include "simplifiedonly.h"
#include "translationtable.h"

#include <app/translations.h>
#include <windowkit/songface.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QtTest>

namespace {

const char SplashContext[] = "frmSplash";
const char SplashLine[] = "KT540 多主机数据缓存交换器 调试软件 Velmora";

QString OkButtonText()
{
    const QDialogButtonBox box(QDialogButtonBox::Ok);
    return box.button(QDialogButtonBox::Ok)->text();
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    // A translation file without a row would never be chosen, a row without one never load.
    void everyEmbeddedTranslationHasItsRow()
    {
        QStringList rows;
        for (const Languages::Language& language : Languages::Table) {
            if (language.translation != nullptr)
                rows << QString::fromUtf8(language.translation) + QStringLiteral(".qm");
        }
        QStringList embedded = QDir(QStringLiteral(":/i18n")).entryList(QDir::Files);
        rows.sort();
        embedded.sort();
        QCOMPARE(embedded, rows);
    }

    void languages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("splashLine");
        QTest::addColumn<QString>("okButton");
        const QString english = QStringLiteral("KT540 Multi-Master Data Buffer Switch Configuration Tool Velmora");
        const QString chinese = QString::fromUtf8(SplashLine);
        // English between Chinese runs: each language takes the place of the one before.
        QTest::newRow("zh") << "zh" << chinese << "确定";
        const QString traditional = QStringLiteral("KT540 多主機資料緩衝交換器 設定軟體 Velmora");
        QTest::newRow("en") << "en" << english << "OK";
        QTest::newRow("zh_TW") << "zh_TW" << traditional << "確定";
        QTest::newRow("zh again") << "zh" << chinese << "确定";
        QTest::newRow("en again") << "en" << english << "OK";
        QTest::newRow("zh_TW again") << "zh_TW" << traditional << "確定";
    }

    void languages()
    {
        QFETCH(QString, code);
        QFETCH(QString, splashLine);
        QFETCH(QString, okButton);
        const Languages::Language* language = Languages::Find(code.toStdString());
        QVERIFY(language);
        QVERIFY(Translations::InstallProgramTranslation(*language));
        QVERIFY(Translations::InstallQtTranslation(*language));
        QCOMPARE(QCoreApplication::translate(SplashContext, SplashLine), splashLine);
        QCOMPARE(OkButtonText(), okButton);
    }

    // The Song face follows the language: a Traditional face for the Traditional window, the Simplified
    // window's faces as before.
    void songFaces_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("faces");
        const QStringList simplified{"SimSun", "Noto Serif CJK SC", "Source Han Serif SC", "AR PL UMing CN"};
        QTest::newRow("zh") << "zh" << simplified;
        QTest::newRow("zh_TW") << "zh_TW"
                               << QStringList{"PMingLiU", "Noto Serif CJK TC", "Source Han Serif TC", "AR PL UMing TW", "SimSun"};
        QTest::newRow("en") << "en" << simplified;
        QTest::newRow("zh after zh_TW") << "zh" << simplified;
    }

    void songFaces()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, faces);
        QVERIFY(Translations::InstallProgramTranslation(*Languages::Find(code.toStdString())));
        SongFace::InstallSubstitutes();
        QCOMPARE(SongFace::Faces(), faces);
        for (QString& face : faces)
            face = face.toLower(); // as Qt keeps them
        QCOMPARE(QFont::substitutes(QStringLiteral("宋体")), faces);
        faces.removeAll(QStringLiteral("simsun"));
        QCOMPARE(QFont::substitutes(QStringLiteral("SimSun")), faces);
    }

    // Every translation of a Chinese language's file is in that language's script: a Traditional one
    // holds no Simplified-only character (Unihan's variant data, support/simplifiedonly.h).
    void traditionalFileHasNoSimplifiedOnlyCharacter()
    {
        QVERIFY2(!SimplifiedOnly::Characters().isEmpty(), "no list of Simplified-only characters: install unicode-data");
        const TranslationTable table(QStringLiteral(KT540_TRANSLATIONS_DIR "/kt540-config_zh_TW.ts"));
        QVERIFY(!table.isEmpty());
        QStringList faults;
        for (const QString& text : table.Translations())
            if (!SimplifiedOnly::In(text).isEmpty())
                faults << text + QStringLiteral(": ") + SimplifiedOnly::In(text);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Every language of the table loads both its translations (Qt's come with qt6-translations-l10n).
    void everyRowLoads()
    {
        for (const Languages::Language& language : Languages::Table) {
            QVERIFY2(Translations::InstallProgramTranslation(language), language.code);
            QVERIFY2(Translations::InstallQtTranslation(language), language.code);
        }
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
