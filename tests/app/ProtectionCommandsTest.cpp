// Tools ▸ Strengthen protection… and Tools ▸ Save a compatible copy…: the
// archive converted in place and saved, the copy written in the compatible
// format while the open archive keeps its own.

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/Item.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/CProtectionCommands.h"
#include "tests/app/FrameTestSupport.h"

namespace {

// The format of the archive file at the path and whether the password
// opens its protected diary with the wallet's value.
struct FileFacts {
    int format = 0;
    bool diaryReadable = false;
};

// Reads through a new DataLib, so the facts come from the file on disk and not from the state of
// an open session. A failure at any step returns what is known so far: format 0 when the file does
// not open, or the real format with diaryReadable false when the password, the unlocking or the
// diary lookup fails.
FileFacts readBack(const QString& path)
{
    FileFacts facts;
    DataLib lib;
    if (lib.openArchive(toDLString(path)) != 0)
        return facts;
    // Taken before the password is entered, so a refused password still leaves the format to
    // compare.
    facts.format = lib.archiveFormat();
    if (lib.enterPassword(apptest::dl(frametest::kPassword)) != 0 || lib.unlockItems() != 0)
        return facts;
    const Item* diary = lib.itemById(frametest::kDiary);
    if (diary == nullptr)
        return facts;
    // One value equal to the expected text is enough; its position among the diary's values does
    // not matter.
    for (const auto& value : diary->values())
        if (value->text().toUtf8() == "s3cret")
            facts.diaryReadable = true;
    return facts;
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The wallet converted to strong protection on disk.
bool strengthenOnDisk(const QString& path)
{
    DataLib lib;
    // The && chain stops at the first failure, so the file is overwritten only after both the
    // opening and the conversion to format 2 have succeeded.
    return lib.openArchive(toDLString(path)) == 0 &&
           lib.convertProtection(2, apptest::dl(frametest::kPassword), DLString()) == 0 &&
           lib.saveArchiveAs(toDLString(path)) == 0;
}

// Finds the menu by the strengthen action it contains, not by its title, and looks only at the
// top-level menus. Both actions are handed back even when no menu matches; the returned list is
// then empty.
QStringList toolsEntries(CMainFrame& frame, QAction** strengthen, QAction** copy)
{
    QStringList texts;
    for (QAction* top : frame.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (menu == nullptr || !menu->actions().contains(frame.protection().strengthenAction()))
            continue;
        // Sends the signal without opening the menu, so that slots connected to it run before the
        // entries are read here and their enabled state is checked by the caller.
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            texts << a->text();
    }
    *strengthen = frame.protection().strengthenAction();
    *copy = frame.protection().compatibleCopyAction();
    return texts;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test slot, so every test starts from a newly
// made wallet and can rewrite it freely.
class ProtectionCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_wallet = frametest::makeWalletEnvironment(m_env);
        QVERIFY(!m_wallet.isEmpty());
        CPrompt::reset();
        CPrompt::setNonInteractive(true);
    }
    void cleanup()
    {
        CPrompt::reset();
        m_env.reset();
    }
    void toolsMenuOffersWhatFitsTheFormat();
    void strengtheningConvertsAndSavesTheArchive();
    void strengtheningWithoutThePasswordChangesNothing();
    void compatibleCopyLeavesTheArchiveStrong();
    void compatibleCopyOntoTheArchiveItselfIsRefused();

private:
    // Sessions take this environment by reference. They are locals of the tests and so are gone
    // before cleanup() resets it.
    std::unique_ptr<apptest::Environment> m_env;
    QString m_wallet;
};

void ProtectionCommandsTest::toolsMenuOffersWhatFitsTheFormat()
{
    {
        // The inner scope ends this session before the wallet is converted on disk; the second
        // session then opens the file in its new format.
        frametest::Session session(*m_env, m_wallet);
        QAction* strengthen = nullptr;
        QAction* copy = nullptr;
        const QStringList texts = toolsEntries(*session.frame(), &strengthen, &copy);
        QVERIFY2(texts.contains(QStringLiteral("&Strengthen protection...")), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("Save a &compatible copy...")));
        QVERIFY(strengthen->isEnabled());
        QVERIFY(!copy->isEnabled());
    }
    QVERIFY(strengthenOnDisk(m_wallet));
    frametest::Session session(*m_env, m_wallet);
    QAction* strengthen = nullptr;
    QAction* copy = nullptr;
    toolsEntries(*session.frame(), &strengthen, &copy);
    QVERIFY(!strengthen->isEnabled());
    QVERIFY(copy->isEnabled());
}

void ProtectionCommandsTest::strengtheningConvertsAndSavesTheArchive()
{
    QCOMPARE(readBack(m_wallet).format, 1);
    frametest::Session session(*m_env, m_wallet);
    // Both answers must be queued before runStrengthen(), which asks its questions during the
    // call.
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    frametest::queuePasswordAnswer();
    session.frame()->protection().runStrengthen();
    QCOMPARE(session.doc().archive().archiveFormat(), 2);
    // An unmodified archive in format 2 shows that the conversion was saved as well as made in
    // memory; readBack() then confirms it from the file.
    QVERIFY(!session.doc().archive().isModified());
    const FileFacts facts = readBack(m_wallet);
    QCOMPARE(facts.format, 2);
    QVERIFY(facts.diaryReadable);
    QVERIFY2(CPrompt::shownMessages().last().contains(QStringLiteral("now has strong protection")),
             qPrintable(CPrompt::shownMessages().join(u'|')));
}

void ProtectionCommandsTest::strengtheningWithoutThePasswordChangesNothing()
{
    // Comparing all bytes also catches a rewrite that would keep the format at 1.
    const QByteArray before = bytesOf(m_wallet);
    frametest::Session session(*m_env, m_wallet);
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    frametest::queuePasswordAnswer(false); // the password dialog cancelled
    session.frame()->protection().runStrengthen();
    QCOMPARE(session.doc().archive().archiveFormat(), 1);
    QCOMPARE(bytesOf(m_wallet), before);
}

void ProtectionCommandsTest::compatibleCopyLeavesTheArchiveStrong()
{
    QVERIFY(strengthenOnDisk(m_wallet));
    const QByteArray before = bytesOf(m_wallet);
    // Given without an extension; the copy is looked for below with ".arch" added, so the test
    // also covers the completing of the name.
    const QString copyPath = m_env->documents() + QStringLiteral("for the handheld");
    frametest::Session session(*m_env, m_wallet);
    CPrompt::queueFileName(copyPath);
    frametest::queuePasswordAnswer();
    session.frame()->protection().runCompatibleCopy();

    const FileFacts copy = readBack(copyPath + QStringLiteral(".arch"));
    QCOMPARE(copy.format, 1);
    QVERIFY(copy.diaryReadable);
    QCOMPARE(bytesOf(m_wallet), before);
    QCOMPARE(session.doc().archive().archiveFormat(), 2);
    // The session must stay on the original wallet and not move to the copy, as it would after an
    // ordinary "save as".
    QCOMPARE(session.doc().archivePath(), m_wallet);
    QVERIFY2(CPrompt::shownMessages().last().contains(QStringLiteral("weak against guessing")),
             qPrintable(CPrompt::shownMessages().join(u'|')));
}

void ProtectionCommandsTest::compatibleCopyOntoTheArchiveItselfIsRefused()
{
    QVERIFY(strengthenOnDisk(m_wallet));
    const QByteArray before = bytesOf(m_wallet);
    frametest::Session session(*m_env, m_wallet);
    // The chosen target is the open archive's own path. No password answer is queued, since the
    // refusal is expected without one.
    CPrompt::queueFileName(m_wallet);
    session.frame()->protection().runCompatibleCopy();
    QCOMPARE(bytesOf(m_wallet), before);
    QVERIFY(CPrompt::shownMessages().last().contains(QStringLiteral("file of its own")));
}

QTEST_MAIN(ProtectionCommandsTest)
#include "ProtectionCommandsTest.moc"
