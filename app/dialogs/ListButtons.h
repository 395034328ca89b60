#pragma once

#include <QBoxLayout>
#include <QString>
#include <QToolButton>
#include <Qt>

// The small Add, Del, Up and Down buttons above the lists of the form
// editor.

// A flat 24 x 20 button showing the arrow, or the text when arrow is
// Qt::NoArrow, with the tip as its tool tip.
inline QToolButton* makeListButton(QWidget* parent, const QString& text, Qt::ArrowType arrow, const QString& tip)
{
    auto* button = new QToolButton(parent);
    if (arrow != Qt::NoArrow)
        button->setArrowType(arrow);
    else
        button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedSize(24, 20);
    return button;
}

// Makes the four buttons (children of parent) and appends them to row in the
// order Add, Del, Up, Down.
inline void addListButtons(QWidget* parent, QBoxLayout* row, QToolButton*& add, QToolButton*& remove, QToolButton*& up,
                           QToolButton*& down)
{
    add = makeListButton(parent, QStringLiteral("+"), Qt::NoArrow, QStringLiteral("Add"));
    remove = makeListButton(parent, QStringLiteral("\u2212"), Qt::NoArrow, QStringLiteral("Del"));
    up = makeListButton(parent, QString(), Qt::UpArrow, QStringLiteral("Up"));
    down = makeListButton(parent, QString(), Qt::DownArrow, QStringLiteral("Down"));
    for (QToolButton* button : {add, remove, up, down})
        row->addWidget(button);
}
