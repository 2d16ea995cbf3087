// Each language of the table as the program loads it: its own translation from the build's embedded
// ones, Qt's from Qt's translations folder, each in place of the language before.

#include <app/translations.h>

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
        QTest::newRow("en") << "en" << english << "OK";
        QTest::newRow("zh again") << "zh" << chinese << "确定";
        QTest::newRow("en again") << "en" << english << "OK";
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
