#pragma once

#include <QUrl>

#include <functional>

#include "app/controls/CColorStatic.h"

// A link text: clicking it opens its target with the desktop
// (QDesktopServices), marks it visited and repaints it in the visited colour.
//
// Only web addresses (http, https), mail addresses (mailto, or a bare
// "name@host") and local files that are neither programs nor desktop entries
// are opened; any other target is refused, so a link can never start a
// command. A target without a scheme that begins with "www." is taken as an
// http address. An empty target is the text, an empty text the target.
class CLinkStatic : public CColorStatic {
    Q_OBJECT
public:
    static constexpr uint32_t kLinkColour = 0xEE0000u;    // red 0, green 0, blue 238
    static constexpr uint32_t kVisitedColour = 0x8B1A55u; // red 85, green 26, blue 139

    explicit CLinkStatic(QWidget* parent = nullptr);
    CLinkStatic(const QString& text, const QString& target, QWidget* parent = nullptr);

    void setTarget(const QString& target);
    // The target as given, or the text when none was given.
    QString target() const;
    // The address that clicking opens; invalid when the target is refused.
    QUrl targetUrl() const;
    static QUrl urlForTarget(const QString& target);

    // Both 0x00BBGGRR; repaints.
    void setLinkColours(uint32_t linkColour, uint32_t visitedColour);
    uint32_t linkColour() const noexcept { return m_linkColour; }
    uint32_t visitedColour() const noexcept { return m_visitedColour; }
    // 1 underlines the text, anything else shows it plain.
    void setUnderline(int underline);
    bool isUnderlined() const noexcept { return m_underline; }
    bool isVisited() const noexcept { return m_visited; }

    // Opens the target as a click does; false when it is refused or the
    // desktop could not open it.
    bool open();

    // Test hook: replaces QDesktopServices::openUrl (an empty function puts
    // it back).
    static void setUrlOpener(std::function<bool(const QUrl&)> opener);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLinkLook();

    QString m_target;
    uint32_t m_linkColour = kLinkColour;
    uint32_t m_visitedColour = kVisitedColour;
    bool m_visited = false;
    bool m_underline = false;
};
