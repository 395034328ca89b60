/*
 * Counts how often CSelection emits changed, with a new selection and a new spy in each test so
 * that no state carries over.
 */
#include <QSignalSpy>
#include <QTest>

#include "app/CSelection.h"

// The selection tells of every change once, and of nothing that changes
// nothing.
class CSelectionTest : public QObject {
    Q_OBJECT
private slots:
    void aChangedValueIsToldOnce();
    void anEqualValueIsNotTold();
    void clearingTheClipboardForgetsModeAndSource();
    void theLayoutHistoryIsKeptWithoutSignal();
};

void CSelectionTest::aChangedValueIsToldOnce()
{
    CSelection selection;
    QSignalSpy changed(&selection, &CSelection::changed);
    selection.setActiveView(ViewList);
    selection.setTreeNodeId(42);
    selection.setShownItemUnsaved(true);
    // One emission per setter, which needs all three values to differ from those a new selection
    // starts with.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(selection.activeView(), int(ViewList));
    QCOMPARE(selection.treeNodeId(), 42);
    QVERIFY(selection.shownItemUnsaved());
}

void CSelectionTest::anEqualValueIsNotTold()
{
    CSelection selection;
    QSignalSpy changed(&selection, &CSelection::changed);
    selection.setPane0(selection.pane0());
    // NodeRoot and false are written out, so this also pins them as the starting values.
    selection.setCurrentKind(NodeRoot);
    selection.setShownItemEditing(false);
    QCOMPARE(changed.count(), 0);
}

void CSelectionTest::clearingTheClipboardForgetsModeAndSource()
{
    CSelection selection;
    selection.setClipboardMode(ClipboardCut);
    selection.setClipboardSourceId(7);
    // Spying starts after the two setters, so their emissions cannot satisfy the count below.
    QSignalSpy changed(&selection, &CSelection::changed);
    selection.clearClipboard();
    QCOMPARE(selection.clipboardMode(), int(ClipboardEmpty));
    QCOMPARE(selection.clipboardSourceId(), 0);
    // Mode and source may be told together or one by one.
    QVERIFY(changed.count() >= 1);
}

void CSelectionTest::theLayoutHistoryIsKeptWithoutSignal()
{
    CSelection selection;
    QSignalSpy changed(&selection, &CSelection::changed);
    // Appends in place through the returned reference, with no setter to emit.
    selection.layoutHistory().emplace_back(ViewList, ViewNone);
    QCOMPARE(selection.layoutHistory().size(), size_t(1));
    QCOMPARE(changed.count(), 0);
}

QTEST_GUILESS_MAIN(CSelectionTest)
#include "CSelectionTest.moc"
