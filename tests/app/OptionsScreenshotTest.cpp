// Screenshots of the options sheet's pages, the form manager and the form
// editor with each of its property panes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <cstdlib>
#include <memory>

#include "app/CPrompt.h"
#include "app/dialogs/CFormEditDlg.h"
#include "app/dialogs/CFormManagerDlg.h"
#include "app/dialogs/CPropertyPageOptionsColor.h"
#include "app/dialogs/CPropertyPageOptionsGeneral.h"
#include "app/dialogs/CPropertySheetOptions.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using apptest::screenshot;
using frametest::Session;

namespace {

// The first form of the archive with a field of the type.
int32_t formWithField(const DataLib& lib, int32_t type, int* row)
{
    // The first match in the archive's order wins. *row is written only on a match, and a return
    // of 0 means that no form has such a field, so check the id before using the row.
    for (const auto& form : lib.forms()) {
        for (int i = 0; i < form->fieldCount(); ++i) {
            if (form->fields()[static_cast<size_t>(i)]->type() == type) {
                *row = i;
                return form->id();
            }
        }
    }
    return 0;
}

} // namespace

class OptionsScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    // A new wallet for every test and data row, so the field that formEditor() turns into another
    // type doesn't carry over to the next picture.
    void init()
    {
        m_env = std::make_unique<apptest::Environment>();
        QVERIFY(frametest::makeWallet(m_env->path(QStringLiteral("wallet.arch"))));
    }
    void cleanup() { m_env.reset(); }

    void optionsPages();
    void formManager();
    void formEditor_data();
    void formEditor();

private:
    std::unique_ptr<apptest::Environment> m_env;
};

void OptionsScreenshotTest::optionsPages()
{
    Session session(*m_env, m_env->path(QStringLiteral("wallet.arch")));
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    screenshot(sheet, QStringLiteral("options-general"));
    // What the picture shows: every label, box and list of the page whole,
    // the clipboard seconds at the right like the minutes fields.
    CPropertyPageOptionsGeneral* general = sheet.generalPage();
    // Hidden widgets are passed over, as their size needn't have been laid out yet. For the rest,
    // a label that asks for 120 pixels and has only 100 fails, and the message names it.
    for (QWidget* widget : general->findChildren<QWidget*>()) {
        if (!widget->isVisible() ||
            (qobject_cast<QLabel*>(widget) == nullptr && qobject_cast<QCheckBox*>(widget) == nullptr &&
             qobject_cast<QComboBox*>(widget) == nullptr))
            continue;
        QVERIFY2(widget->width() >= widget->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(widget->objectName(), QString::number(widget->width()),
                                     QString::number(widget->sizeHint().width()))));
    }
    QSpinBox* seconds = general->clipboardSecondsBox();
    QCOMPARE(seconds->value(), 20);
    // The right edge in the page's coordinates. The two boxes may sit in different parents, so
    // their own x() values couldn't be compared.
    const auto rightOf = [general](QWidget* w) { return w->mapTo(general, QPoint(w->width(), 0)).x(); };
    QVERIFY(std::abs(rightOf(seconds) - rightOf(general->autoLockMinutes())) <= 2);
    // The page is switched first, because showing the Color page selects row 0 and would undo an
    // earlier choice. Rows 4 and 5 are then the two different states of the page: text colour and
    // font enabled, or only the background.
    sheet.setActivePage(1);
    sheet.colorPage()->selectEntry(4);
    screenshot(sheet, QStringLiteral("options-color-font"));
    sheet.colorPage()->selectEntry(5);
    screenshot(sheet, QStringLiteral("options-color-background"));
}

void OptionsScreenshotTest::formManager()
{
    Session session(*m_env, m_env->path(QStringLiteral("wallet.arch")));
    QVERIFY(session.frame()->viewTree() != nullptr);
    CFormManagerDlg dialog(session.doc(), session.frame());
    screenshot(dialog, QStringLiteral("form-manager"));
}

void OptionsScreenshotTest::formEditor_data()
{
    // Only two values are acted on: FIELD_COMBOBOX changes the field's type before the editor
    // opens, and 0 opens the type chooser. With any other number the field stays a text box.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("lines") << 1 << QStringLiteral("form-editor-lines");
    QTest::newRow("values") << 4 << QStringLiteral("form-editor-values");
    QTest::newRow("type chooser") << 0 << QStringLiteral("form-editor-type-chooser");
}

void OptionsScreenshotTest::formEditor()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    Session session(*m_env, m_env->path(QStringLiteral("wallet.arch")));
    int row = 0;
    DataLib& lib = session.doc().archive();
    const int32_t formId = formWithField(lib, FIELD_TEXTBOX, &row);
    QVERIFY(formId != 0);
    // Done before the dialog is made, so that the editor opens on a field that already has its
    // type and three values to list. Both calls report success with 0.
    if (type == FIELD_COMBOBOX) {
        Field* field = lib.formById(formId)->fields()[static_cast<size_t>(row)].get();
        QCOMPARE(field->setType(FIELD_COMBOBOX), 0);
        for (const char* value : {"Private", "Business", "Other"})
            QCOMPARE(field->addPredefinedValue(apptest::dl(value)), 0);
    }
    CFormEditDlg editor(session.doc(), formId, session.frame());
    // Tapping the name cell brings up the property pane of that row, which must exist before the
    // picture is taken.
    editor.tapCell(row, CFormEditDlg::ColumnName);
    QVERIFY(editor.pane() != nullptr);
    if (type == 0) {
        // The chooser shows once the dialog is on screen.
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.tapCell(row, CFormEditDlg::ColumnType);
    }
    screenshot(editor, name);
}

QTEST_MAIN(OptionsScreenshotTest)
#include "OptionsScreenshotTest.moc"
