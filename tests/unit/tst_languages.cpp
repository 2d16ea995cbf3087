// The table of languages and the choice of one from the command line and KT540_LANG.

#include <text/languages.h>
#include <text/operatortext.h>

#include <QtTest>

#include <set>
#include <string>
#include <vector>

namespace {

// Puts a program name first, because Choose takes the first argument for the program and looks for
// options after it.
std::vector<std::string> Arguments(const QStringList& given)
{
    std::vector<std::string> arguments{"kt540-config"};
    for (const QString& argument : given)
        arguments.push_back(argument.toStdString());
    return arguments;
}

// Converts to the type of the expected column, so that QCOMPARE can compare whole lists, order
// included.
QStringList Lines(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list << QString::fromStdString(line);
    return list;
}

} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    // A lower layer's detail in the operator's language: whole, as its pattern with its number, or as its
    // text with what follows ": " (an address, another program's words) kept as it is.
    void translatesADetail_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a text of its own") << "设备已挂断" << "device hung up";
        // The number is lifted out and the text looked up as "锁文件属于进程 %1"; 1234 then goes into the
        // translated pattern.
        QTest::newRow("a pattern and its number") << "锁文件属于进程 1234" << "the lock file belongs to process 1234";
        QTest::newRow("no translation") << "No such file or directory" << "No such file or directory";
        // With no translation for the pattern, the detail must come back with its 5, not with a
        // bare "%1".
        QTest::newRow("a number with no pattern") << "error 5" << "error 5";
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("a text and what it names") << "设备服务器拒绝连接: 10.0.0.7:4001"
                                                  << "the device server refused the connection: 10.0.0.7:4001";
        // The first ": " splits the detail; the second belongs to the part that is kept, which
        // stays "Device open failure: busy".
        QTest::newRow("what it names has a colon too") << "设备服务器断开了连接: Device open failure: busy"
                                                       << "the device server closed the connection: Device open failure: busy";
        QTest::newRow("an unknown text before a colon") << "Connection reset: x" << "Connection reset: x";
    }

    void translatesADetail()
    {
        QFETCH(QString, detail);
        QFETCH(QString, shown);
        // Stands in for the program's translator with four known texts. It ignores its first
        // argument and returns an unknown text unchanged, which is how a missing translation
        // shows.
        const OperatorText::Translate english = [](const char*, const char* source) {
            const std::string text = source;
            if (text == "设备已挂断")
                return std::string("device hung up");
            if (text == "锁文件属于进程 %1")
                return std::string("the lock file belongs to process %1");
            if (text == "设备服务器拒绝连接")
                return std::string("the device server refused the connection");
            if (text == "设备服务器断开了连接")
                return std::string("the device server closed the connection");
            return text;
        };
        QCOMPARE(QString::fromStdString(OperatorText::TranslateDetail(english, "SerialLibrary", detail.toStdString())), shown);
    }

    // The source language is the default; it needs no translation of the program, and every other
    // language has one. Codes name one row each.
    void table()
    {
        QCOMPARE(QString::fromLatin1(Languages::Source().code), QStringLiteral("zh"));
        QVERIFY(Languages::Source().translation == nullptr);
        std::set<std::string> codes;
        for (const Languages::Language& language : Languages::Table) {
            // insert() reports false for a code that is already in the set, so a duplicate row
            // fails here under its own code.
            QVERIFY2(codes.insert(language.code).second, language.code);
            // Compared by address: Find must return the row in the table, not a copy of it.
            QCOMPARE(Languages::Find(language.code), &language);
            // Also by address. If Source() were a copy, the source language's own row would be
            // taken for another language and fail for its null translation.
            if (&language != &Languages::Source())
                QVERIFY2(language.translation != nullptr, language.code);
        }
    }

    void rows_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("qtTranslation");
        QTest::newRow("zh") << "zh" << "" << "qtbase_zh_CN";
        QTest::newRow("en") << "en" << "kt540-config_en" << "";
        QTest::newRow("zh_TW") << "zh_TW" << "kt540-config_zh_TW" << "qtbase_zh_TW";
    }

    // What each language loads: the Chinese window takes Qt's Chinese texts, the English one Qt's own.
    void rows()
    {
        QFETCH(QString, code);
        QFETCH(QString, translation);
        QFETCH(QString, qtTranslation);
        const Languages::Language* language = Languages::Find(code.toStdString());
        // Find returns null for an unknown code; the test stops here before the pointer is used.
        QVERIFY(language);
        // The source language has a null translation; fromLatin1 turns null into a null QString,
        // which compares equal to the empty text in the table.
        QCOMPARE(QString::fromLatin1(language->translation), translation);
        QCOMPARE(QString::fromLatin1(language->qtTranslation), qtTranslation);
    }

    // Each code once, in alphabetical order, as the warnings list them: "en or zh", "de, en or zh".
    void codeList()
    {
        // The expected text is built from the table itself, so a new language needs no change
        // here. With en and zh, zh is taken off as the last and en is left to join; with a single
        // code nothing is left, and that code stands alone without "or".
        QStringList codes;
        for (const Languages::Language& language : Languages::Table)
            codes << QString::fromLatin1(language.code);
        codes.sort();
        const QString last = codes.takeLast();
        const QString expected = codes.isEmpty() ? last : codes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
        QCOMPARE(QString::fromStdString(Languages::CodeList()), expected);
    }

    // Find wants the exact code: case counts, and neither a longer text that starts with a code
    // nor a language's name will do.
    void notCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << "";
        QTest::newRow("capitals") << "EN";
        QTest::newRow("with a country") << "en_US";
        QTest::newRow("a name") << "English";
        QTest::newRow("a longer code") << "enx";
    }

    void notCodes()
    {
        QFETCH(QString, code);
        QVERIFY(Languages::Find(code.toStdString()) == nullptr);
    }

    void choice_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("warnings"); // %1: the list of codes
        const QStringList none;
        // An empty string stands for a variable that is not set: it gives the default and, unlike
        // "--lang=" with nothing after it, no warning.
        QTest::newRow("nothing chosen") << QStringList{} << "" << "zh" << none;
        QTest::newRow("--lang en") << QStringList{"--lang", "en"} << "" << "en" << none;
        QTest::newRow("--lang=en") << QStringList{"--lang=en"} << "" << "en" << none;
        QTest::newRow("KT540_LANG=en") << QStringList{} << "en" << "en" << none;
        QTest::newRow("KT540_LANG=zh") << QStringList{} << "zh" << "zh" << none;
        QTest::newRow("the argument over the variable") << QStringList{"--lang", "zh"} << "en" << "zh" << none;
        // A bad argument doesn't end the search: it is warned about, and the variable is tried
        // next.
        QTest::newRow("unknown argument, the variable counts")
            << QStringList{"--lang", "xx"} << "en" << "en"
            << QStringList{"unknown language \"xx\" in --lang (choose %1); ignored"};
        QTest::newRow("unknown variable") << QStringList{} << "EN_US" << "zh"
                                          << QStringList{"unknown language \"EN_US\" in KT540_LANG (choose %1); ignored"};
        // The warnings come in the order of the search, the argument's before the variable's.
        QTest::newRow("both unknown")
            << QStringList{"--lang=xx"} << "yy" << "zh"
            << QStringList{"unknown language \"xx\" in --lang (choose %1); ignored",
                           "unknown language \"yy\" in KT540_LANG (choose %1); ignored"};
        // Nothing follows the option, so there is no value to quote and the warning has its own
        // wording.
        QTest::newRow("--lang without a value") << QStringList{"--lang"} << "" << "zh"
                                                << QStringList{"--lang needs a value (%1); ignored"};
        QTest::newRow("--lang= empty") << QStringList{"--lang="} << "" << "zh"
                                       << QStringList{"unknown language \"\" in --lang (choose %1); ignored"};
        // A later --lang replaces an earlier one, whichever of the two forms each is written in.
        QTest::newRow("the last --lang") << QStringList{"--lang", "zh", "--lang=en"} << "" << "en" << none;
        // The separate form takes whatever comes next as its value, even a text that looks like an
        // option. Here "--lang=en" is used up as an unknown language and en is not chosen.
        QTest::newRow("--lang takes the next argument") << QStringList{"--lang", "--lang=en"} << "" << "zh"
            << QStringList{"unknown language \"--lang=en\" in --lang (choose %1); ignored"};
        // A bare "en" counts only right after --lang; other arguments pass without a warning.
        QTest::newRow("other arguments alone") << QStringList{"-style", "fusion", "en"} << "" << "zh" << none;
        // The option must be "--lang" alone or be followed by "=", so "--language=en" is somebody
        // else's option.
        QTest::newRow("an option that only begins alike") << QStringList{"--language=en"} << "" << "zh" << none;
    }

    void choice()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, chosen);
        QFETCH(QStringList, warnings);
        const QString codes = QString::fromStdString(Languages::CodeList());
        // Fills in the codes: with en and zh in the table, the text for xx ends in "(choose en or
        // zh); ignored".
        for (QString& warning : warnings)
            warning = warning.arg(codes);
        const Languages::Chosen result = Languages::Choose(Arguments(arguments), environment.toStdString());
        // A language is chosen even when both sources are unknown, so the result is never null in
        // these rows.
        QVERIFY(result.language);
        QCOMPARE(QString::fromLatin1(result.language->code), chosen);
        QCOMPARE(Lines(result.warnings), warnings);
    }

    // A Traditional Chinese locale chooses the Traditional window; every other keeps the default.
    void locale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("zh_TW") << "zh_TW" << "zh_TW";
        QTest::newRow("zh_TW.UTF-8") << "zh_TW.UTF-8" << "zh_TW";
        QTest::newRow("zh_TW.Big5@modifier") << "zh_TW.Big5@stroke" << "zh_TW";
        QTest::newRow("zh_HK") << "zh_HK.UTF-8" << "zh_TW";
        QTest::newRow("zh_Hant") << "zh_Hant" << "zh_TW";
        QTest::newRow("zh_Hant_TW") << "zh_Hant_TW" << "zh_TW";
        QTest::newRow("zh-Hant-HK, BCP 47") << "zh-Hant-HK" << "zh_TW";
        QTest::newRow("zh_Hans_HK: the script decides") << "zh_Hans_HK" << "zh";
        QTest::newRow("zh_CN") << "zh_CN.UTF-8" << "zh";
        QTest::newRow("zh_SG") << "zh_SG" << "zh";
        QTest::newRow("zh") << "zh" << "zh";
        QTest::newRow("en_US") << "en_US.UTF-8" << "zh";
        QTest::newRow("en_TW: not Chinese") << "en_TW" << "zh";
        QTest::newRow("C") << "C" << "zh";
        QTest::newRow("C.UTF-8") << "C.UTF-8" << "zh";
        QTest::newRow("POSIX") << "POSIX" << "zh";
        QTest::newRow("empty") << "" << "zh";
        QTest::newRow("zhx_TW: another language") << "zhx_TW" << "zh";
    }

    void locale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, chosen);
        const Languages::Chosen result = Languages::Choose(Arguments({}), "", locale.toStdString());
        QCOMPARE(QString::fromLatin1(result.language->code), chosen);
        QVERIFY(result.warnings.empty());
    }

    void overTheLocale_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("--lang zh over zh_TW") << QStringList{"--lang", "zh"} << "" << "zh_TW.UTF-8" << "zh";
        QTest::newRow("--lang en over zh_HK") << QStringList{"--lang=en"} << "" << "zh_HK" << "en";
        QTest::newRow("--lang zh_TW over zh_CN") << QStringList{"--lang", "zh_TW"} << "" << "zh_CN.UTF-8" << "zh_TW";
        QTest::newRow("KT540_LANG=zh over zh_TW") << QStringList{} << "zh" << "zh_TW" << "zh";
        QTest::newRow("KT540_LANG=zh_TW over en_US") << QStringList{} << "zh_TW" << "en_US.UTF-8" << "zh_TW";
        QTest::newRow("an unknown --lang: the locale") << QStringList{"--lang", "xx"} << "" << "zh_TW" << "zh_TW";
        QTest::newRow("an unknown KT540_LANG: the locale") << QStringList{} << "xx" << "zh_Hant" << "zh_TW";
    }

    void overTheLocale()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, locale);
        QFETCH(QString, chosen);
        const Languages::Chosen result = Languages::Choose(Arguments(arguments), environment.toStdString(), locale.toStdString());
        QCOMPARE(QString::fromLatin1(result.language->code), chosen);
    }

    // POSIX's order: LC_ALL over LC_MESSAGES over LANG; an empty one counts as not set.
    void messagesLocale_data()
    {
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("messages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("locale");
        QTest::newRow("none") << "" << "" << "" << "";
        QTest::newRow("LANG") << "" << "" << "zh_TW.UTF-8" << "zh_TW.UTF-8";
        QTest::newRow("LC_MESSAGES over LANG") << "" << "en_US.UTF-8" << "zh_TW.UTF-8" << "en_US.UTF-8";
        QTest::newRow("LC_ALL over both") << "zh_HK" << "en_US" << "zh_CN" << "zh_HK";
        QTest::newRow("LC_ALL alone") << "C" << "" << "" << "C";
    }

    void messagesLocale()
    {
        QFETCH(QString, all);
        QFETCH(QString, messages);
        QFETCH(QString, lang);
        QFETCH(QString, locale);
        const auto variable = [&](const char* name) {
            const std::string n = name;
            return (n == "LC_ALL" ? all : n == "LC_MESSAGES" ? messages : n == "LANG" ? lang : QString()).toStdString();
        };
        QCOMPARE(QString::fromStdString(Languages::MessagesLocale(variable)), locale);
    }

    // The first argument is the program, even when it looks like the option.
    void programNameIsNoOption()
    {
        // Calls Choose without Arguments(), which would put a program name in front. "--lang" is
        // thus the program and "en" an ordinary argument, so the default stays and nothing is
        // warned about.
        const Languages::Chosen result = Languages::Choose({"--lang", "en"}, "");
        QCOMPARE(result.language, &Languages::Source());
        QVERIFY(result.warnings.empty());
    }
};

QTEST_GUILESS_MAIN(TestLanguages)
#include "tst_languages.moc"
