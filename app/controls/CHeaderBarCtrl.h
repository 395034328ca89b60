#pragma once

#include <QToolBar>

#include <functional>

class QMenu;
class QToolButton;

// The bar across the top of the main window that shows the current category:
// one drop-down button (its width following its text and icon), the rest of
// the bar blank.
//
// Clicking the button (or its arrow) opens pathMenu(). Just before the menu
// opens the bar emits commandRequested(1127): the frame answers it by filling
// pathMenu() with the path entries, each QAction holding its command
// identifier (33000 + n) as data(). Choosing an entry emits
// commandRequested() with that identifier.
class CHeaderBarCtrl : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kBarId = 59394;
    static constexpr int kButtonCommand = 1127;

    explicit CHeaderBarCtrl(QWidget* parent = nullptr);

    // The frame gives the bar the document's 16 × 16 icons by number.
    void setIconSource(std::function<QIcon(int iconNumber)> source);
    void setButton(const QString& text, int iconNumber);
    QString buttonText() const;
    int iconNumber() const noexcept { return m_iconNumber; }

    QToolButton* button() const noexcept { return m_button; }
    QMenu* pathMenu() const noexcept { return m_menu; }

signals:
    void commandRequested(int command);

private:
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
    std::function<QIcon(int)> m_iconSource;
    int m_iconNumber = -1;
};
