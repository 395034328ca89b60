#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

#include "app/CPaneView.h"

class CKestrovaMenu;
class CMainFrame;

// The base of the form-like views of the right-hand pane (the item view and
// the category lock view): the document and frame they work for, a solid
// background of a colour of their own, and the language lookup.
class CFormViewBase : public QWidget, public CPaneView {
    Q_OBJECT
public:
    // The document and the frame must outlive the view.
    CFormViewBase(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);
    ~CFormViewBase() override;

    CKestrovaMenu& document() const noexcept { return m_document; }
    CMainFrame& frame() const noexcept { return m_frame; }

    // The background, a 0x00BBGGRR value (white at first). Setting it
    // replaces the previous colour and repaints the view when asked.
    uint32_t backgroundColour() const noexcept { return m_background; }
    void setBackgroundColour(uint32_t colour, bool repaintNow = true);

    // The text of a language key from the document's language table.
    QString translate(const char16_t* key) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    uint32_t m_background = 0xFFFFFF;
};
