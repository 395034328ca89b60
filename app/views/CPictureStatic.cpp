/*
 * Paints one owned picture stretched over the whole control and remembers the size of the last
 * resize event.
 */
#include "app/views/CPictureStatic.h"

#include <QPainter>
#include <QResizeEvent>

#include "app/CPictureBitmap.h"

CPictureStatic::CPictureStatic(QWidget* parent) : CColorStatic(parent)
{
    // paintEvent draws nothing without a picture, so Qt has to fill the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    resize(m_width, m_height);
}

// Defined here, where CPictureBitmap is complete, as unique_ptr needs that to delete it.
CPictureStatic::~CPictureStatic() = default;

void CPictureStatic::setPicture(std::unique_ptr<CPictureBitmap> picture)
{
    m_picture = std::move(picture);
    update();
}

void CPictureStatic::resizeEvent(QResizeEvent* event)
{
    CColorStatic::resizeEvent(event);
    m_width = event->size().width();
    m_height = event->size().height();
}

void CPictureStatic::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (m_picture == nullptr || m_picture->isNull())
        return;
    QPainter painter(this);
    m_picture->paint(painter, 0, 0, width(), height());
}
