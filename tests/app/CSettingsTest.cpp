/*
 * Runs CSettings against an INI file kept by a temporary environment and checks what survives a
 * write and a read. A typical test writes a complete file with writeSettings, damages one entry
 * through a QSettings of its own, and reads the result with readSettings, whose out parameter
 * tells whether the load succeeded. Two rules are pinned down: a missing or unreadable entry of
 * the main table puts the whole table back to its defaults, while an entry for which
 * isLaterAddition holds falls back alone. Values written by the tests differ from the defaults,
 * because a reset would otherwise go unseen.
 */
#include <QSettings>
#include <QTest>

#include <memory>

#include "app/CSettings.h"
#include "tests/app/AppTestSupport.h"

// The settings table: names, kinds, defaults and the all-or-nothing reading.
class CSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each data row, not just once per function, so no row works on the
    // environment of the row before it.
    void init() { m_env = std::make_unique<apptest::Environment>(); }
    // Runs after a failed row too. Without it, init would construct the new environment while the
    // old one still existed, since the assignment destroys the old object last.
    void cleanup() { m_env.reset(); }

    void tableHoldsNamesKindsAndDefaults_data();
    void tableHoldsNamesKindsAndDefaults();
    void emptyStoreGivesDefaultsAndSavingWritesEveryValue();
    void oneMissingValueResetsEverySetting_data();
    void oneMissingValueResetsEverySetting();
    void unreadableValueResetsEverySetting_data();
    void unreadableValueResetsEverySetting();
    void valuesRoundTrip();
    void flagsReadAnyNonZeroAsSet();
    void longTextsAreReadBackUnchanged_data();
    void longTextsAreReadBackUnchanged();
    void laterEntriesMissingOrUnreadableTakeTheirOwnDefaults_data();
    void laterEntriesMissingOrUnreadableTakeTheirOwnDefaults();

private:
    // Null while a _data function runs: Qt Test calls those before init. Data rows therefore
    // cannot ask the environment for paths.
    std::unique_ptr<apptest::Environment> m_env;
};

void CSettingsTest::tableHoldsNamesKindsAndDefaults_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    const int N = int(CSettings::Kind::Number);
    const int F = int(CSettings::Kind::Flag);
    const int T = int(CSettings::Kind::Text);
    // A row carries both a number and a text, but the test compares just the one that fits the
    // kind. Flags count as numbers here, so a flag that is on by default has 1.
    const struct {
        CSettings::Key key;
        const char* name;
        int kind;
        int number;
        const char* text;
    } rows[] = {
        {CSettings::ShowingItemFullScreen, "ShowingItemFullScreen", F, 0, nullptr},
        {CSettings::ShowFullScreenView, "ShowFullScreenView", N, 0, nullptr},
        {CSettings::ShowToolBarTop, "ShowToolBarTop", F, 0, nullptr},
        {CSettings::ShowToolBarBottom, "ShowToolBarBottom", F, 1, nullptr},
        {CSettings::AutoLock, "AutoLock", F, 0, nullptr},
        {CSettings::AutoLockMinutes, "AutoLockMinutes", N, 10, nullptr},
        {CSettings::AutoSave, "AutoSave", F, 0, nullptr},
        {CSettings::AutoSaveMinutes, "AutoSaveMinutes", N, 5, nullptr},
        {CSettings::ViewTreeSize, "ViewTreeSize", N, 100, nullptr},
        {CSettings::PicResize, "PicResize", F, 1, nullptr},
        {CSettings::ViewListMode, "ViewListMode", N, 3, nullptr},
        {CSettings::ColorBackGround, "ColorBackGround", N, 0xFFFFFF, nullptr},
        {CSettings::ColorBgSel, "ColorBgSel", N, 0xF0C8B4, nullptr},
        {CSettings::ColorTextEncrypt, "ColorTextEncrypt", N, 0x0000FF, nullptr},
        {CSettings::ColorTextItem, "ColorTextItem", N, 0x808000, nullptr},
        {CSettings::ColorTextCategory, "ColorTextCategory", N, 0x808000, nullptr},
        {CSettings::ColorPreddefItemBg, "ColorPreddefItemBg", N, 0x84D7FB, nullptr},
        {CSettings::ColorPreddefItemValue, "ColorPreddefItemValue", N, 0x400080, nullptr},
        {CSettings::FontPreddefValueEffect, "FontPreddefValueEffect", N, 0, nullptr},
        {CSettings::FontPreddefValueSize, "FontPreddefValueSize", N, 16, nullptr},
        {CSettings::ColorPreddefItemField, "ColorPreddefItemField", N, 0xA00000, nullptr},
        {CSettings::FontPreddefFieldEffect, "FontPreddefFieldEffect", N, 0, nullptr},
        {CSettings::FontPreddefFieldSize, "FontPreddefFieldSize", N, 16, nullptr},
        {CSettings::OpenFile, "OpenFile", T, 0, "@documents/sample.arch"},
        {CSettings::LanguageName, "LanguageName", T, 0, "English (Default)"},
        {CSettings::FontPreddefValueName, "FontPreddefValueName", T, 0, "Tahoma"},
        {CSettings::FontPreddefFieldName, "FontPreddefFieldName", T, 0, "Tahoma"},
        {CSettings::LockOnScreenLock, "LockOnScreenLock", F, 1, nullptr},
        {CSettings::LockBeforeSleep, "LockBeforeSleep", F, 1, nullptr},
        {CSettings::ClipboardSeconds, "ClipboardSeconds", N, 20, nullptr},
    };
    // Breaks the build when a key is added to CSettings without a row here. It compares counts, so
    // the new key must get a row of its own.
    static_assert(std::size(rows) == CSettings::KeyCount);
    for (const auto& row : rows) {
        // Number and flag rows have nullptr as text. They get an empty string to fill the column,
        // which the test does not compare for those kinds.
        const QString text = QString::fromLatin1(row.text ? row.text : "");
        QTest::newRow(row.name) << int(row.key) << QString::fromLatin1(row.name) << row.kind << row.number << text;
    }
}

void CSettingsTest::tableHoldsNamesKindsAndDefaults()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, number);
    QFETCH(QString, text);
    // The data function has no environment to ask for the folder, so the default path carries a
    // placeholder that is resolved here. The slash is replaced along with it, so documents() has
    // to end in a separator: "@documents/sample.arch" becomes documents() followed by
    // "sample.arch".
    text.replace(QStringLiteral("@documents/"), m_env->documents());
    const auto k = static_cast<CSettings::Key>(key);
    QCOMPARE(QString::fromLatin1(CSettings::name(k)), name);
    QCOMPARE(int(CSettings::kind(k)), kind);
    // No load takes place, so the values compared below are those the constructor sets.
    const CSettings settings;
    if (kind == int(CSettings::Kind::Text))
        QCOMPARE(settings.text(k), text);
    else
        QCOMPARE(settings.number(k), number);
}

void CSettingsTest::emptyStoreGivesDefaultsAndSavingWritesEveryValue()
{
    CSettings settings;
    // Moves one value off its default of 100, so that the failed load can be seen to reset the
    // object and not merely leave it alone.
    settings.setNumber(CSettings::ViewTreeSize, 321);
    QSettings store(m_env->settingsFile(), QSettings::IniFormat);
    // An empty store lacks the first entry already, so load reports failure. The object stays
    // usable, holding defaults.
    QVERIFY(!settings.load(store));
    QCOMPARE(settings.number(CSettings::ViewTreeSize), 100);

    settings.save(store);
    // The group stays open for the rest of the function, so the names below are looked up without
    // the "Options/" prefix that other tests spell out.
    store.beginGroup(QStringLiteral("Options"));
    // The count and the loop work together: the loop proves that the table's names are present,
    // and the equal count that nothing else was written beside them.
    QCOMPARE(store.childKeys().size(), int(CSettings::KeyCount));
    for (int i = 0; i < CSettings::KeyCount; ++i)
        QVERIFY2(store.contains(QLatin1String(CSettings::name(CSettings::Key(i)))), CSettings::name(CSettings::Key(i)));
}

void CSettingsTest::oneMissingValueResetsEverySetting_data()
{
    // Takes entries from the start, the middle and the end of the all-or-nothing range.
    // FontPreddefFieldName is the last of it; LockOnScreenLock, the next key, falls back on its
    // own.
    QTest::addColumn<QString>("removed");
    QTest::newRow("first") << QStringLiteral("ShowingItemFullScreen");
    QTest::newRow("PicResize") << QStringLiteral("PicResize");
    QTest::newRow("last") << QStringLiteral("FontPreddefFieldName");
}

void CSettingsTest::oneMissingValueResetsEverySetting()
{
    QFETCH(QString, removed);
    // Each value is unlike its default (150 against 100, off against on, "Sans" against "Tahoma"),
    // so a value that escaped the reset would show.
    m_env->writeSettings([](CSettings& s) {
        s.setNumber(CSettings::ViewTreeSize, 150);
        s.setFlag(CSettings::PicResize, false);
        s.setText(CSettings::FontPreddefFieldName, QStringLiteral("Sans"));
        s.setText(CSettings::OpenFile, QStringLiteral("/tmp/x.arch"));
    });
    {
        // The braces end this QSettings before readSettings runs; its destructor writes pending
        // changes to the file.
        QSettings store(m_env->settingsFile(), QSettings::IniFormat);
        store.remove(QStringLiteral("Options/") + removed);
    }
    // Starts with the opposite of the expected result, so the check also fails if readSettings
    // does not touch it.
    bool complete = true;
    const CSettings read = m_env->readSettings(&complete);
    QVERIFY(!complete);
    QCOMPARE(read.number(CSettings::ViewTreeSize), 100);
    QVERIFY(read.flag(CSettings::PicResize));
    QCOMPARE(read.text(CSettings::FontPreddefFieldName), QStringLiteral("Tahoma"));
    QCOMPARE(read.text(CSettings::OpenFile), m_env->documents() + QStringLiteral("sample.arch"));
}

void CSettingsTest::unreadableValueResetsEverySetting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("number not a number") << QStringLiteral("AutoLockMinutes") << QVariant(QStringLiteral("ten"));
    // 1 shifted left by 33 is 8589934592, a proper number that does not fit in an int32_t. It has
    // to count as unreadable instead of being cut down to its low bits, which are 0.
    QTest::newRow("number beyond 32 bits") << QStringLiteral("ViewTreeSize") << QVariant(qlonglong(1) << 33);
    QTest::newRow("flag not a number") << QStringLiteral("AutoSave") << QVariant(QStringLiteral("yes"));
    // QSettings gives a stored list back as a list, not as one string, so a text entry must refuse
    // it.
    QTest::newRow("text as a list") << QStringLiteral("LanguageName")
                                    << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
}

void CSettingsTest::unreadableValueResetsEverySetting()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    // None of the rows damages AutoSaveMinutes. Its fall from 7 to the default 5 therefore shows
    // that one bad entry resets the others as well.
    m_env->writeSettings([](CSettings& s) { s.setNumber(CSettings::AutoSaveMinutes, 7); });
    {
        QSettings store(m_env->settingsFile(), QSettings::IniFormat);
        store.setValue(QStringLiteral("Options/") + name, value);
    }
    bool complete = true;
    const CSettings read = m_env->readSettings(&complete);
    QVERIFY(!complete);
    QCOMPARE(read.number(CSettings::AutoSaveMinutes), 5);
}

void CSettingsTest::valuesRoundTrip()
{
    m_env->writeSettings([](CSettings& s) {
        s.setFlag(CSettings::ShowToolBarTop, true);
        s.setFlag(CSettings::ShowToolBarBottom, false);
        s.setNumber(CSettings::ColorBgSel, 0x00123456);
        s.setNumber(CSettings::ViewListMode, 1);
        // All 32 bits set is -1 as an int32_t. The value must pass through the file as a negative
        // number and is compared as unsigned below.
        s.setNumber(CSettings::ColorBackGround, int32_t(0xFFFFFFFFu));
        // The comma matters: an INI file separates list items with commas, and a text read back as
        // a list would fail the load. The umlaut checks that non-ASCII text survives.
        s.setText(CSettings::LanguageName, QStringLiteral("Deutsch, Österreich"));
        // An empty text is a stored value, not a missing one. Taken for missing, it would make the
        // load incomplete and bring back the default path.
        s.setText(CSettings::OpenFile, QString());
    });
    bool complete = false;
    const CSettings read = m_env->readSettings(&complete);
    QVERIFY(complete);
    QVERIFY(read.flag(CSettings::ShowToolBarTop));
    QVERIFY(!read.flag(CSettings::ShowToolBarBottom));
    QCOMPARE(read.number(CSettings::ColorBgSel), 0x00123456);
    QCOMPARE(read.number(CSettings::ViewListMode), 1);
    QCOMPARE(uint32_t(read.number(CSettings::ColorBackGround)), 0xFFFFFFFFu);
    QCOMPARE(read.text(CSettings::LanguageName), QStringLiteral("Deutsch, Österreich"));
    QCOMPARE(read.text(CSettings::OpenFile), QString());
}

void CSettingsTest::flagsReadAnyNonZeroAsSet()
{
    // Changes nothing but leaves a complete file, which is needed because a single missing entry
    // of the main table would reset the flags tested here.
    m_env->writeSettings([](CSettings&) {});
    {
        QSettings store(m_env->settingsFile(), QSettings::IniFormat);
        store.setValue(QStringLiteral("Options/AutoLock"), 7);
        store.setValue(QStringLiteral("Options/PicResize"), 0);
        // 4294967295 is too large for an int32_t, yet as a flag it must read as set and not as
        // unreadable.
        store.setValue(QStringLiteral("Options/ShowToolBarTop"), QStringLiteral("4294967295"));
    }
    // The three flags are expected to be the opposite of their defaults, so a load that failed and
    // reset them would be noticed without asking for the complete result.
    const CSettings read = m_env->readSettings();
    QVERIFY(read.flag(CSettings::AutoLock));
    // The stored 7 comes back as 1: reading brings a flag down to 0 or 1.
    QCOMPARE(read.number(CSettings::AutoLock), 1);
    QVERIFY(!read.flag(CSettings::PicResize));
    QVERIFY(read.flag(CSettings::ShowToolBarTop));
}

void CSettingsTest::longTextsAreReadBackUnchanged_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("200") << 200;
    QTest::newRow("259") << 259;
    QTest::newRow("260") << 260;
    QTest::newRow("1000") << 1000;
}

void CSettingsTest::longTextsAreReadBackUnchanged()
{
    QFETCH(int, length);
    QString path = QStringLiteral("/home/user/");
    // Pads in steps of six characters, with a space and an umlaut in each, then cuts to leave room
    // for the five of ".arch". For 200 the path grows from 11 to 197, is cut to 195 and ends at
    // 200.
    while (path.size() < length - 5)
        path += QStringLiteral("dir ü/");
    path = path.left(length - 5) + QStringLiteral(".arch");
    QCOMPARE(path.size(), length);
    m_env->writeSettings([&path](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    bool complete = false;
    const CSettings read = m_env->readSettings(&complete);
    QVERIFY(complete);
    QCOMPARE(read.text(CSettings::OpenFile), path);
}

void CSettingsTest::laterEntriesMissingOrUnreadableTakeTheirOwnDefaults_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QVariant>("stored"); // invalid: the file has no such value
    QTest::addColumn<bool>("expected");
    // Both entries are on by default, so missing and unreadable give true. The "off" row shows
    // that a readable 0 is still respected.
    for (const char* name : {"LockOnScreenLock", "LockBeforeSleep"}) {
        const QByteArray tag(name);
        QTest::newRow((tag + " missing").constData()) << QString::fromLatin1(name) << QVariant() << true;
        QTest::newRow((tag + " unreadable").constData())
            << QString::fromLatin1(name) << QVariant(QStringLiteral("yes please")) << true;
        QTest::newRow((tag + " off").constData()) << QString::fromLatin1(name) << QVariant(0) << false;
    }
}

void CSettingsTest::laterEntriesMissingOrUnreadableTakeTheirOwnDefaults()
{
    QFETCH(QString, entry);
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);
    // A settings file of an earlier version: the whole table up to
    // FontPreddefFieldName, with values of the user's.
    m_env->writeSettings([](CSettings& s) {
        s.setFlag(CSettings::AutoLock, true);
        s.setNumber(CSettings::AutoLockMinutes, 3);
        s.setNumber(CSettings::ViewTreeSize, 150);
        s.setText(CSettings::OpenFile, QStringLiteral("/tmp/mine.arch"));
        // Written as off before being removed, so a later reading of on must come from the default
        // and not from a leftover entry.
        s.setFlag(CSettings::LockOnScreenLock, false);
        s.setFlag(CSettings::LockBeforeSleep, false);
    });
    {
        QSettings store(m_env->settingsFile(), QSettings::IniFormat);
        store.remove(QStringLiteral("Options/LockOnScreenLock"));
        store.remove(QStringLiteral("Options/LockBeforeSleep"));
        // Puts back just the entry under test. The other one stays out of the file in all rows.
        if (stored.isValid())
            store.setValue(QStringLiteral("Options/") + entry, stored);
    }
    bool complete = false;
    // The load has to count as complete although at least one entry is absent, which is where
    // later additions differ from the main table.
    const CSettings read = m_env->readSettings(&complete);
    // The user's values stay.
    QVERIFY(complete);
    QVERIFY(read.flag(CSettings::AutoLock));
    QCOMPARE(read.number(CSettings::AutoLockMinutes), 3);
    QCOMPARE(read.number(CSettings::ViewTreeSize), 150);
    QCOMPARE(read.text(CSettings::OpenFile), QStringLiteral("/tmp/mine.arch"));
    // The later entries missing from the file are on; the one stored is as
    // stored, or on when it cannot be read.
    const CSettings::Key key =
        entry == QLatin1String("LockOnScreenLock") ? CSettings::LockOnScreenLock : CSettings::LockBeforeSleep;
    const CSettings::Key other =
        key == CSettings::LockOnScreenLock ? CSettings::LockBeforeSleep : CSettings::LockOnScreenLock;
    QCOMPARE(read.flag(key), expected);
    // The fallback works entry by entry: this one is on even in the rows where its neighbour is
    // stored as off.
    QVERIFY(read.flag(other));
    QVERIFY(CSettings::isLaterAddition(key));
    // Marks the border between the two rules: this key still belongs to the part that resets
    // everything when it is missing.
    QVERIFY(!CSettings::isLaterAddition(CSettings::FontPreddefFieldName));
}

QTEST_GUILESS_MAIN(CSettingsTest)
#include "CSettingsTest.moc"
