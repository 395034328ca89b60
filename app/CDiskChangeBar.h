#pragma once

#include <QDateTime>
#include <QFrame>

class DLLang;
class QLabel;
class QPushButton;

// The bar at the top of the main window that tells that the archive's file
// was changed by another program while this one holds unsaved changes, and
// offers Merge (the default), Reload (discard mine) and Keep mine.
class CDiskChangeBar : public QFrame {
    Q_OBJECT
public:
    // The texts come from the language table, which must outlive the bar.
    explicit CDiskChangeBar(const DLLang& language, QWidget* parent = nullptr);

    // Shows the bar for the file, changed at the given time, in the
    // language loaded now.
    void showFor(const QString& path, const QDateTime& modified);

    QLabel* textLabel() const noexcept { return m_text; }
    QPushButton* mergeButton() const noexcept { return m_merge; }
    QPushButton* reloadButton() const noexcept { return m_reload; }
    QPushButton* keepButton() const noexcept { return m_keep; }

signals:
    void mergeRequested();
    void reloadRequested();
    void keepRequested();

private:
    QString translate(const char16_t* key) const;

    const DLLang& m_language;
    QLabel* m_text = nullptr;
    QPushButton* m_merge = nullptr;
    QPushButton* m_reload = nullptr;
    QPushButton* m_keep = nullptr;
};
