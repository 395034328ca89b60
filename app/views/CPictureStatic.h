#pragma once

#include <memory>

#include "app/controls/CColorStatic.h"

class CPictureBitmap;

// The picture control of an image field in the item view: owns one decoded
// picture and paints it stretched to its own size. The item view sizes it to
// the picture's natural size, or narrower with the proportions kept.
class CPictureStatic : public CColorStatic {
    Q_OBJECT
public:
    explicit CPictureStatic(QWidget* parent = nullptr);
    ~CPictureStatic() override;

    // Takes ownership; the previous picture is released.
    void setPicture(std::unique_ptr<CPictureBitmap> picture);
    const CPictureBitmap* picture() const noexcept { return m_picture.get(); }

    // The size from the last size change that reached the control.
    int shownWidth() const noexcept { return m_width; }
    int shownHeight() const noexcept { return m_height; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<CPictureBitmap> m_picture;
    int m_width = 0;
    int m_height = 0;
};
